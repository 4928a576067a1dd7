// The loader as the plugin meets it, on both builds: the records and
// callbacks it hands over, and the plugin's log as a test reads it.

#include <fstream>
#include <map>
#include <mutex>

#include "testhost/plugin.h"
#include "testhost/thiscall_call.h"

namespace testhost {

namespace {
// Plays the loader's side of the plugin's start-up. The constructor fills a record with pointers
// to the free functions below, and Query and Load hand that record to the plugin. Those functions
// take no context argument, so they find the live Loader through this one pointer. A callback the
// plugin leaves is what Register later calls. The page ledger and the log mark are separate
// process-wide state, which tests read through Pages and LogLines.
Loader* current = nullptr;

void* HOST_CDECL RequestInterface(std::uint32_t id) {
    current->interfaceRequests.push_back(id);
    // The id is recorded before this test, so refused requests are listed too.
    if (id != loader_at::kRegistrationInterfaceId || !current->interfaceAvailable) return nullptr;
    return current->registration;
}
std::uint32_t HOST_CDECL RequestPluginHandle() {
    ++current->pluginHandleRequests;
    return Loader::kPluginHandle;
}
bool HOST_CDECL AddRegistrationCallback(Loader::Callback callback) {
    // Stored even when the answer is false, so Register still has a callback to call.
    current->callback = callback;
    return current->acceptCallback;
}

// Byte offset in the log at which LogLines starts reading; 0 reads the whole file.
std::streamoff logMark = 0;

// The pages the plugin took while counting, by address, with the size asked.
struct PageLedger {
    std::mutex lock;
    bool on = false;
    PageUse use;
    std::map<const void*, std::size_t> held;
} pages;
}  // namespace

// Switching either way clears the counts, so read Pages before turning the ledger off.
void StartPageLedger(bool on) {
    const std::lock_guard<std::mutex> hold(pages.lock);
    pages.on = on;
    pages.use = {};
    pages.held.clear();
}

void NotePagesTaken(const void* at, std::size_t size) {
    const std::lock_guard<std::mutex> hold(pages.lock);
    if (!pages.on || !at) return;
    ++pages.use.takes;
    pages.use.lastSize = size;
    // Taking the same address twice counts two takes but leaves one held entry, with the later
    // size.
    pages.held[at] = size;
}

void NotePagesGiven(const void* at, std::size_t size, bool sizeGiven) {
    const std::lock_guard<std::mutex> hold(pages.lock);
    const auto found = pages.held.find(at);
    // With a size given, only a release of the whole block clears its entry: unmapping 4096 bytes
    // of an 8192-byte block leaves it held. Addresses taken while not counting are not found and
    // change nothing.
    if (found != pages.held.end() && (!sizeGiven || found->second == size)) pages.held.erase(found);
}

PageUse Pages() {
    const std::lock_guard<std::mutex> hold(pages.lock);
    PageUse use = pages.use;
    use.held = pages.held.size();
    return use;
}

Loader::Loader() {
    current = this;
    PutU32(record, 0x00, 0x4C4F4144);
    PutU32(record, 0x08, 0x4C4F4144);
    PutPtr(record, loader_at::kRequestInterface, reinterpret_cast<const void*>(&RequestInterface));
    PutPtr(record, loader_at::kRequestPluginHandle, reinterpret_cast<const void*>(&RequestPluginHandle));
    PutU32(registration, 0x00, 1);
    PutPtr(registration, loader_at::kAddRegistrationCallback, reinterpret_cast<const void*>(&AddRegistrationCallback));
}

Loader::~Loader() {
    if (current == this) current = nullptr;
}

bool Loader::Query(PluginIdentity* identity) {
    // Written at each call, so a test may change the version or the editor flag between calls.
    PutU32(record, loader_at::kHostVersion, hostVersion);
    PutU32(record, loader_at::kEditorFlag, editorFlag);
    // A bool result fills only the low byte of the returned word, so the rest is cut off:
    // 0x12345600 reads as false.
    return static_cast<std::uint8_t>(CallCdecl(reinterpret_cast<const void*>(Plugin().query), {Word(record), Word(identity)})) != 0;
}

bool Loader::Load() {
    PutU32(record, loader_at::kHostVersion, hostVersion);
    PutU32(record, loader_at::kEditorFlag, editorFlag);
    return static_cast<std::uint8_t>(CallCdecl(reinterpret_cast<const void*>(Plugin().load), {Word(record)})) != 0;
}

bool Loader::Register(ScriptRegistry* registry) {
    return callback && static_cast<std::uint8_t>(CallCdecl(reinterpret_cast<const void*>(callback), {Word(registry)})) != 0;
}

void MarkLog() {
    // Opening at the end makes tellg the file's current size.
    std::ifstream in("VelkoToolsPluginScript.log", std::ios::binary | std::ios::ate);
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
        // Binary mode keeps the carriage return of a CRLF ending, so it is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testhost
