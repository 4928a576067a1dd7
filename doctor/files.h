#pragma once
// The files the check-up reads, through the wide Windows API so that folders
// with spaces and non-ASCII names work. Nothing here writes, creates or
// deletes a file; every file is opened for reading and shared with writers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doctor {

struct FileFacts {
    bool directory = false;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;  // the system's file time: 100 ns since 1601, UTC
};

// What the system says of a path; nothing when it does not exist.
std::optional<FileFacts> Stat(const std::wstring& path);
bool IsFile(const std::wstring& path);
bool IsFolder(const std::wstring& path);

// A file opened for reading at any offset.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False, with the system's reason in words, when the file cannot be opened.
    bool Open(const std::wstring& path, std::string* why);
    std::uint64_t Size() const { return size_; }
    // Reads up to `count` bytes at `offset`; fewer at the end of the file.
    std::vector<std::uint8_t> Read(std::uint64_t offset, std::size_t count) const;

private:
    void* handle_ = nullptr;
    std::uint64_t size_ = 0;
};

// Joins a folder and a relative path with a backslash.
std::wstring Join(const std::wstring& folder, const std::wstring& relative);
// The folder part of a path (without the last backslash); empty at a root.
std::wstring Parent(const std::wstring& path);
// A full path for a path given on the command line.
std::wstring FullPath(const std::wstring& path);

// The folder of this program, the working folder, and the user's
// Documents folder (empty when the system has none).
std::wstring ProgramFolder();
std::wstring WorkingFolder();
std::wstring DocumentsFolder();

// The names of the files in `folder` matching a pattern such as L"skse_*.dll".
std::vector<std::wstring> FilesMatching(const std::wstring& folder, const std::wstring& pattern);

// A system file time as "YYYY-MM-DD HH:MM" in the user's local time.
std::string LocalTimeText(std::uint64_t fileTime);

// Text conversions: UTF-16 to UTF-8 and back, and the game's 8-bit text
// (the system's ANSI code page) to UTF-8.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
std::string AnsiToUtf8(const std::string& text);

// The system's message for an error code, in one line.
std::string SystemMessage(unsigned long code);

}  // namespace doctor
