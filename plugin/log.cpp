#include "plugin/log.h"

#include <cstdarg>

#include "plugin/identity.h"

void IDebugLog::Open(const char* fileName) {
    Close();
    file_ = std::fopen(fileName, "w");
}

void IDebugLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void IDebugLog::Message(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (file_) {
        std::fprintf(file_, "%s\n", line);
        std::fflush(file_);
    }
    std::printf("%s\n", line);
    std::fflush(stdout);
}

namespace {
// Static initialisation opens the log before any entry point runs; the
// destructor closes it when the library unloads.
struct LogAtLoad {
    IDebugLog log;
    LogAtLoad() { log.Open(kLogFileName); }
};
LogAtLoad logAtLoad;
}  // namespace

IDebugLog& PluginLog() { return logAtLoad.log; }
