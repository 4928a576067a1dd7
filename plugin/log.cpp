// The start-up log: its file, its lines and the one formatting it needs.
#include "plugin/log.h"

#include "plugin/identity.h"

void DebugLog::Open(const char* fileName) {
    Close();
    file_ = std::fopen(fileName, "w");
}

void DebugLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

namespace {
void WriteLine(std::FILE* stream, const char* text, const char* tail) {
    std::fputs(text, stream);
    std::fputs(tail, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
}  // namespace

void DebugLog::Message(const char* text, const char* tail) {
    if (file_) WriteLine(file_, text, tail);
    WriteLine(stdout, text, tail);
}

HexWord::HexWord(std::uint32_t value) {
    for (int i = 7; i >= 0; --i, value >>= 4) text[i] = "0123456789ABCDEF"[value & 0xF];
    text[8] = '\0';
}

namespace {
// Static initialisation opens the log before any entry point runs; the
// destructor closes it when the library unloads.
struct LogAtLoad {
    DebugLog log;
    LogAtLoad() { log.Open(kLogFileName); }
};
LogAtLoad logAtLoad;
}  // namespace

DebugLog& PluginLog() { return logAtLoad.log; }
