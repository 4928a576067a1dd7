// The loader as the plugin meets it, on both builds: the records and
// callbacks it hands over, and the plugin's log as a test reads it.

#include <fstream>

#include "testhost/plugin.h"

namespace sim {

namespace {
// The callbacks the plugin receives carry no context argument, so they find their Loader here.
// Constructing a Loader makes it the current one, and it must stay alive while the plugin may call
// back.
Loader* current = nullptr;

void* HOST_CDECL RequestInterface(std::uint32_t id) {
    current->interfaceRequests.push_back(id);
    // The id is recorded before this check, so refused requests show up in interfaceRequests too.
    if (id != ScriptRegistrationInterface::kId || !current->interfaceAvailable) return nullptr;
    return &current->registration;
}
std::uint32_t HOST_CDECL RequestPluginHandle() {
    ++current->pluginHandleRequests;
    return Loader::kPluginHandle;
}
bool HOST_CDECL AddRegistrationCallback(RegistrationCallback callback) {
    // Kept even when the answer is false, so Register can still run a callback that was refused.
    current->callback = callback;
    return current->acceptCallback;
}

std::streamoff logMark = 0;
}  // namespace

Loader::Loader() {
    current = this;
    record.loaderWord00 = 0x4C4F4144;
    record.loaderWord08 = 0x4C4F4144;
    record.requestInterface = &RequestInterface;
    record.requestPluginHandle = &RequestPluginHandle;
    registration.loaderWord00 = 1;
    registration.addRegistrationCallback = &AddRegistrationCallback;
}

Loader::~Loader() {
    // A Loader constructed later may have taken over; its pointer must survive this one's
    // destruction.
    if (current == this) current = nullptr;
}

bool Loader::Query(PluginIdentity* identity) {
    // Copied on each call, so a test can change the public fields after construction.
    record.hostVersion = hostVersion;
    record.editorFlag = editorFlag;
    return Plugin().query(&record, identity);
}

bool Loader::Load() {
    record.hostVersion = hostVersion;
    record.editorFlag = editorFlag;
    return Plugin().load(&record);
}

bool Loader::Register(ScriptRegistry* registry) { return callback && callback(registry); }

void MarkLog() {
    std::ifstream in("VelkoToolsPluginScript.log", std::ios::binary | std::ios::ate);
    // The stream opens at its end, so tellg gives the file size; without a file the mark is 0.
    logMark = in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

void ResetLogMark() { logMark = 0; }

std::vector<std::string> LogLines() {
    std::ifstream in("VelkoToolsPluginScript.log", std::ios::binary);
    std::vector<std::string> lines;
    if (!in) return lines;
    in.seekg(logMark);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode keeps offsets in bytes but leaves the carriage return of CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace sim
