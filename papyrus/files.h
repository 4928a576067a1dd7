// The files velko-pex reads and writes, handled so that it never reads what
// is not a script source and never destroys a file it did not write: the
// output goes only to a regular file that is not an input, by way of a
// temporary file of the tool's own, and the only files it ever removes are
// that temporary file and, after a failed compile, an older compiled script.
// One interface, two implementations: files_posix.cpp and files_windows.cpp;
// files.cpp holds what both share. Text is UTF-8 throughout, paths included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pex {

namespace fs = std::filesystem;

// The largest source read, 16 MiB; the largest real scripts are a few
// hundred KiB.
constexpr std::size_t kSourceLimit = 16u << 20;

// The program's arguments as the user typed them, in UTF-8. On Windows they
// are read from the wide command line, since argv holds them in the ANSI
// code page, which loses what it cannot spell.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    int argc() const { return static_cast<int>(args_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;  // into args_, then a null pointer, as argv is
};

// The path a UTF-8 text names. (A path made from a std::string takes it in
// the ANSI code page on Windows.)
fs::path PathOf(const std::string& utf8);

// Which file a path names, across links: the device and the inode; on
// Windows the volume's serial number and the file index.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// An input of the run, as named on the command line.
struct Input {
    std::string path;
    bool exists = false;  // when true, id and resolved say which file it is
    FileId id;
    fs::path resolved;
};

Input DescribeInput(const std::string& path);

// Reads a source: a regular file of at most kSourceLimit bytes, a UTF-8
// byte order mark at its start left out. On failure says why in error.
bool ReadSource(const std::string& path, std::string& text, std::string& error);

// True when path names a folder, or a link to one.
bool IsFolder(const fs::path& path);

// Checks that requested may receive a compiled file: it is absent (in an
// existing folder) or a regular file, possibly through links, and none of
// inputs. Sets target to the path to write: requested, or the file a link
// leads to, so that the link stays.
bool PlaceOutput(const fs::path& requested, const std::vector<Input>& inputs, fs::path& target, std::string& error);

// Writes bytes to a new temporary file beside target, then renames it over
// target; the temporary file never replaces a file already there.
bool WriteOutput(const fs::path& target, const std::vector<std::uint8_t>& bytes, std::string& error);

// After a failed compile: removes target when it is a compiled script file
// (a regular file that starts with the format's magic) and none of inputs,
// so that no output of an earlier source is left. Returns a note for the
// user when it removed or kept a file, else empty.
std::string RemoveStaleOutput(const fs::path& target, const std::vector<Input>& inputs);

// The entries of folder named name, letter case aside: where the output of
// a source whose Scriptname is not known may be.
std::vector<fs::path> FolderEntriesNamed(const fs::path& folder, const std::string& name);

std::optional<FileId> IdentityOf(const fs::path& path);

}  // namespace pex
