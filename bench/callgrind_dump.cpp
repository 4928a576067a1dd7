// Reads callgrind's compressed dump format, as far as the split needs it.
#include "bench/callgrind_dump.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

namespace bench {
namespace {

// Names are written "(id) name" where defined and "(id)" where referred back.
std::string Name(std::map<std::string, std::string>& names, const std::string& field) {
    if (field.empty() || field[0] != '(') return field;
    const std::size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
}

// Source paths as the build records them ("build/./script/forms.cpp"),
// relative to the checkout.
std::string_view SourcePath(std::string_view file) {
    for (bool more = true; more;) {
        more = false;
        for (std::string_view prefix : {"build/", "./"}) {
            if (file.substr(0, prefix.size()) == prefix) {
                file.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    return file;
}

// The plugin's code: the velko_plugin sources.
bool IsPlugin(const std::string& file) {
    const std::string_view path = SourcePath(file);
    for (std::string_view folder : {"host/", "script/", "functions/", "plugin/", "platform/"})
        if (path.substr(0, folder.size()) == folder) return true;
    return false;
}

// Host code: the simulated host's sources, and the thunks at the fixed
// addresses, which live in an anonymous mapping without source or symbol.
bool IsHost(const std::string& file, const std::string& object) {
    return SourcePath(file).substr(0, 9) == "testhost/" || object == "???";
}

unsigned long long Cost(const std::string& line) {
    std::istringstream s(line);
    std::string position;
    unsigned long long value = 0;
    s >> position >> value;
    return value;
}

constexpr std::string_view kTrigger = "desc: Trigger: Client Request: ";

}  // namespace

std::string DumpTag(const std::string& label, long calls, std::uint32_t effects, int floor) {
    return label + "|" + std::to_string(calls) + "|" + std::to_string(effects) + "|" + std::to_string(floor);
}

bool ReadDump(const std::string& path, DumpNames& names, Split& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::map<std::string, std::string>& objects = names.objects;
    std::map<std::string, std::string>& files = names.files;
    std::map<std::string, std::string>& functions = names.functions;
    std::string object, file;  // the current function's object and source
    std::string codeFile;      // the source of the lines that follow (inlined code's own)
    std::string calleeObject, calleeFile;
    bool callerIsPlugin = false, pendingCall = false, pendingIsHostEntry = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? "" : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (line.rfind(kTrigger, 0) == 0) {
            std::istringstream tag(line.substr(kTrigger.size()));
            std::string calls, effects, floor;
            std::getline(tag, out.label, '|');
            std::getline(tag, calls, '|');
            std::getline(tag, effects, '|');
            std::getline(tag, floor, '|');
            out.floor = std::atoi(floor.c_str());
            out.calls = std::atol(calls.c_str());
            out.effects = static_cast<std::uint32_t>(std::atol(effects.c_str()));
        } else if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
            out.total = std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
        } else if (key == "ob") {
            object = Name(objects, value);
        } else if (key == "fl") {
            file = Name(files, value);
            codeFile = file;
        } else if (key == "fi" || key == "fe") {
            codeFile = Name(files, value);  // inlined code: the function stays the same
            calleeFile = codeFile;
        } else if (key == "fn") {
            Name(functions, value);
            callerIsPlugin = IsPlugin(file);
            codeFile = file;
            calleeObject = object;
            calleeFile = codeFile;
        } else if (key == "cob") {
            calleeObject = Name(objects, value);
        } else if (key == "cfi" || key == "cfl") {
            calleeFile = Name(files, value);
        } else if (key == "cfn") {
            Name(functions, value);
        } else if (key == "calls") {
            pendingCall = true;
            pendingIsHostEntry = callerIsPlugin && IsHost(calleeFile, calleeObject);
        } else if (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '+' || line[0] == '-' ||
                   line[0] == '*') {
            if (pendingCall && pendingIsHostEntry) out.host += Cost(line);
            // A call without its own cfi/cob lines goes to the calling code's file and object.
            if (pendingCall) {
                pendingCall = false;
                calleeObject = object;
                calleeFile = codeFile;
            }
        }
    }
    return out.calls > 0;
}

}  // namespace bench
