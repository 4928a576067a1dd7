#pragma once
// The plugin's start-up log: one file, one message per line with no prefix,
// each line flushed at once so that it survives a crash of the game, and
// echoed to standard output.

#include <cstdio>

class IDebugLog {
public:
    IDebugLog() = default;
    IDebugLog(const IDebugLog&) = delete;
    IDebugLog& operator=(const IDebugLog&) = delete;
    ~IDebugLog() { Close(); }

    // Opens (truncates) the file by its relative name, in the working
    // directory. Without the file, messages still reach standard output.
    void Open(const char* fileName);
    void Close();
    void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::FILE* file_ = nullptr;
};

// The plugin's one log, opened when the library loads.
IDebugLog& PluginLog();
