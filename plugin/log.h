#pragma once
// The plugin's start-up log: one file, one message per line with no prefix,
// each line flushed at once so that it survives a crash of the game, and
// echoed to standard output. Lines are written with the C runtime's plain
// stream calls; nothing is formatted beyond an 8-digit hexadecimal word.

#include <cstdint>
#include <cstdio>

class DebugLog {
public:
    DebugLog() = default;
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;
    ~DebugLog() { Close(); }

    // Opens (truncates) the file by its relative name, in the working
    // directory. Without the file, messages still reach standard output.
    void Open(const char* fileName);
    void Close();
    // Writes one line: `text` followed by `tail`.
    void Message(const char* text, const char* tail = "");

private:
    std::FILE* file_ = nullptr;
};

// A word as eight upper-case hexadecimal digits, as "%08X" writes it.
struct HexWord {
    explicit HexWord(std::uint32_t value);
    char text[9];
};

// The plugin's one log, opened when the library loads.
DebugLog& PluginLog();
