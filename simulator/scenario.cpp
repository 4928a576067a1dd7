// Reads a scenario file: its TOML, its forms by kind and name, its calls.

#include "simulator/scenario.h"

#include "simulator/script_runs.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace velko_host {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsName(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string KindList() {
    std::string out;
    for (const std::string& k : FormKinds()) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// The first line of toml11's report, which names what was wrong; the line
// number goes in front as for every other error.
std::string SyntaxMessage(const std::string& what) {
    std::string first = what.substr(0, what.find('\n'));
    const std::string tag = "[error] ";
    if (first.compare(0, tag.size(), tag) == 0) first = first.substr(tag.size());
    const auto colon = first.find(": ");
    if (first.compare(0, 6, "toml::") == 0 && colon != std::string::npos) first = first.substr(colon + 2);
    return "malformed TOML: " + first;
}

Scenario Read(const Toml& root, const std::string& file) {
    Scenario s;
    s.file = file;
    if (!root.is_table()) throw InputError(file, 0, "a scenario is a TOML table");
    std::map<std::string, const FormSpec*> byName;  // lower case: script names ignore case
    for (const auto& [key, value] : root.as_table()) {
        if (key == "about") {
            if (!value.is_string()) throw InputError(file, LineOf(value), "'about' must be a text");
            s.about = value.as_string().str;
            continue;
        }
        if (IsScriptKey(key)) continue;  // read by script_runs.cpp
        if (key == "call") {
            if (!value.is_array()) throw InputError(file, LineOf(value), "calls are written as [[call]] tables");
            for (const Toml& call : value.as_array()) {
                if (!call.is_table()) throw InputError(file, LineOf(call), "calls are written as [[call]] tables");
                CallSpec c;
                c.line = LineOf(call);
                for (const auto& [field, v] : call.as_table()) {
                    if (field == "do" && v.is_string()) {
                        c.text = v.as_string().str;
                        c.line = LineOf(v);
                    } else if (field == "expect") {
                        c.expect = v;
                    } else if (field == "do") {
                        throw InputError(file, LineOf(v), "'do' must be a text such as \"GetSpellType(Sparks)\"");
                    } else {
                        throw InputError(file, LineOf(v), "unknown field '" + field + "' in a call (a call has do and expect)");
                    }
                }
                if (c.text.empty()) throw InputError(file, c.line, "a call needs do = \"Function(arguments)\"");
                s.calls.push_back(std::move(c));
            }
            continue;
        }
        if (std::find(FormKinds().begin(), FormKinds().end(), key) == FormKinds().end())
            throw InputError(file, LineOf(value), "unknown kind of form '" + key + "' (the kinds are " + KindList() + ")");
        if (!value.is_table())
            throw InputError(file, LineOf(value), "forms are written as [" + key + ".Name] tables");
        for (const auto& [name, fields] : value.as_table()) {
            if (!fields.is_table())
                throw InputError(file, LineOf(fields), "form " + name + " must be a table: [" + key + "." + name + "]");
            FormSpec f{key, name, LineOf(fields), fields};
            if (!IsName(name) || Lower(name) == "none")
                throw InputError(file, f.line, "'" + name + "' cannot name a form (letters, digits and _, not None)");
            s.forms.push_back(std::move(f));
        }
    }
    // Tables come back unordered: the file's order is the order of lines.
    std::stable_sort(s.forms.begin(), s.forms.end(), [](const FormSpec& a, const FormSpec& b) { return a.line < b.line; });
    std::stable_sort(s.calls.begin(), s.calls.end(), [](const CallSpec& a, const CallSpec& b) { return a.line < b.line; });
    for (const FormSpec& f : s.forms) {
        auto [it, fresh] = byName.emplace(Lower(f.name), &f);
        if (!fresh)
            throw InputError(file, f.line, "duplicate form name '" + f.name + "' (first declared as " + it->second->kind +
                                               " on line " + std::to_string(it->second->line) + ")");
    }
    return s;
}

// "file:line: what", or "file: what" without a line.
std::string Located(const std::string& file, std::size_t line, const std::string& what) {
    std::string out = file;
    if (line) out.append(":").append(std::to_string(line));
    return out.append(": ").append(what);
}

}  // namespace

InputError::InputError(const std::string& file, std::size_t line, const std::string& what)
    : std::runtime_error(Located(file, line, what)) {}

const std::vector<std::string>& FormKinds() {
    static const std::vector<std::string> kinds{"spell", "magic_effect", "perk", "sound", "sound_descriptor",
                                                "light", "weather", "movement_type", "leveled_item", "armor",
                                                "enchantment", "form"};
    return kinds;
}

std::size_t LineOf(const Toml& value) {
    const toml::source_location where = value.location();
    return where.line();
}

Scenario ReadScenarioText(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    Toml root;
    try {
        root = toml::parse(in, name);
    } catch (const toml::syntax_error& e) {
        throw InputError(name, e.location().line(), SyntaxMessage(e.what()));
    } catch (const toml::exception& e) {
        throw InputError(name, e.location().line(), SyntaxMessage(e.what()));
    }
    return Read(root, name);
}

Scenario ReadScenarioFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path, 0, "cannot open the scenario file");
    std::ostringstream text;
    text << in.rdbuf();
    return ReadScenarioText(text.str(), path);
}

}  // namespace velko_host
