// What velko-pex does with the files around it, one row per case: a sandbox
// folder is laid out, the built program runs in it, and afterwards the exit
// status and a part of the message are as the row says, the files the row
// names are compiled scripts or gone, and every other file of the sandbox is
// as it was, byte for byte, with no file added (no .partial left behind).
// The same table runs on Linux and on Windows (under wine); a row that needs
// what one system cannot make is skipped there, for the reason SkipReason
// gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "tests/support/pex_reader.h"
#include "tool_run.h"

namespace {

using namespace papyrus_test;

// Runs velko-pex on small sandboxes described by a table and compares the folder before and after.
// For each row, SkipReason decides whether it can run, Lay makes the entries in their order, and
// Snapshot is taken on both sides of RunTool. The paths a row lists as changed are checked on
// their own and taken out of the comparison; what remains in the two maps must be equal. The
// tool's messages go to a file beside the sandbox, so that they do not count as an added file. A
// separate test compares the output with and without a byte order mark.
constexpr std::size_t kLimit = 16u << 20;  // the documented 16 MiB

// The name has to match the source file's name, apart from letter case, or the script is refused.
std::string Good(const std::string& name) { return "Scriptname " + name + "\nFunction F() global native\n"; }
// The event is never closed, so the error is found at the end of the text: two lines are complete,
// and the message points to (3,1).
const std::string kInError = "Scriptname T\nEvent OnInit()\n";
// Only the first four bytes are those of a .pex, and the rest is plain text. The rows that expect
// this file to be removed therefore rely on the tool judging by its start. The space after \xDE is
// needed: a letter a placed directly there would be read as another hex digit.
const std::string kOlderPex = "\xFA\x57\xC0\xDE an older compiled file";
// Lacks the four bytes that open a .pex, so after an error the tool must keep a file with this
// text.
const std::string kUserText = "a user's notes, not velko-pex's";

// One thing in the sandbox before the run; paths are UTF-8 with / between
// their parts.
struct Entry {
    // The kind decides which of the fields below Lay reads. The helper functions that follow share
    // some of these names, so the enumerators are written with Entry:: outside the struct.
    enum Kind { File, ReadOnlyFile, Folder, Link, HardLink, Fifo, CharDevice, Sparse } kind;
    // Relative to the sandbox folder; folders on the way to it need no entry of their own.
    std::string path;
    std::string data = "";  // contents, link target, the hard link's file, "major minor"
    std::size_t size = 0;   // of a sparse file
};
Entry File(std::string path, std::string text) { return {Entry::File, std::move(path), std::move(text)}; }
// With the read-only attribute (Windows) or no write permission (POSIX).
Entry ReadOnlyFile(std::string path, std::string text) { return {Entry::ReadOnlyFile, std::move(path), std::move(text)}; }
Entry Folder(std::string path) { return {Entry::Folder, std::move(path)}; }
// The target is stored in the link as given, so the system resolves it from the link's own folder.
// It may be missing or lead back to the link, which the dangling and loop rows use.
Entry Link(std::string path, std::string to) { return {Entry::Link, std::move(path), std::move(to)}; }
// Unlike a symbolic link's target, this one is a path from the sandbox folder, and it must already
// exist when the entry is laid.
Entry HardLink(std::string path, std::string to) { return {Entry::HardLink, std::move(path), std::move(to)}; }
Entry Fifo(std::string path) { return {Entry::Fifo, std::move(path)}; }
// The kernel's null (1 3) and zero (1 5) devices, made in the sandbox.
Entry CharDevice(std::string path, std::string numbers) { return {Entry::CharDevice, std::move(path), std::move(numbers)}; }
Entry Sparse(std::string path, std::size_t size) { return {Entry::Sparse, std::move(path), "", size}; }

// A file the run may change: a compiled script of that name afterwards, or
// gone when the name is empty.
struct Change {
    // Looked up as a key of Snapshot's map, so it needs / between its parts and the exact letter
    // case of the file on disk.
    std::string path;
    // Compared exactly with the object name in the .pex, so it is spelled as the Scriptname line
    // has it: the source T.psc that says "t" expects "t".
    std::string script;
};

// Rows of what one system's files are: device names, the read-only
// attribute and letter case are Windows's.
enum class On { Both, Windows };

// One row of the table. The arguments are relative paths, because the tool runs inside the
// sandbox.
struct Case {
    const char* name;
    // Laid from first to last, so a file must stand before a hard link to it.
    std::vector<Entry> sandbox;
    std::vector<std::string> args;
    int status;
    // An empty one is found in any text, so such a row checks only the status and the files.
    std::string fragment;  // a part of what it prints
    // Left empty, it means that the run may not touch anything in the sandbox.
    std::vector<Change> changes = {};
    On on = On::Both;
};

// Why a row does not run here, or null.
const char* SkipReason(const Case& c) {
#ifdef _WIN32
    // One entry that cannot be made is enough to skip the whole row, since a partly built sandbox
    // would test something else.
    for (const Entry& e : c.sandbox) {
        if (e.kind == Entry::Fifo) return "Windows has no FIFO a folder can hold";
        if (e.kind == Entry::CharDevice)
            return "Windows makes no device node in a folder; its devices are names (the NUL and CON rows)";
        if (e.kind == Entry::Link)
            return "a symbolic link needs a privilege on Windows, and wine 8's CreateSymbolicLinkW reports success but "
                   "makes none";
    }
#else
    if (c.on == On::Windows) return "a Windows row: device names, the read-only attribute, letter case";
    for (const Entry& e : c.sandbox)
        if (e.kind == Entry::CharDevice && geteuid() != 0) return "making a device node needs root";
#endif
    return nullptr;
}

// The path velko-pex makes of a folder and a file name, with the system's
// separator between them.
std::string Joined(const std::string& folder, const std::string& name) {
    // Both parts are taken as UTF-8, and the result comes back as char8_t, which has to be copied
    // into a plain string. "out" and "T.pex" give out/T.pex on Linux and out\T.pex on Windows, as
    // the expected messages need.
    const std::u8string joined = (U8(folder) / U8(name)).u8string();
    return std::string(joined.begin(), joined.end());
}

#ifdef _WIN32
// The volume and the file index, the attributes, or empty when the file
// cannot be opened.
std::string IdentityAndAttributes(const fs::path& path) {
    // An access of 0 asks only for the file's data about itself, not its contents, and sharing
    // everything avoids a clash with another open handle.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION info;
    // The result is kept so that the handle can be closed before either return.
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return "";
    // Volume and index together identify the file, so a replacement shows even when its bytes are
    // the same. The attributes show a read-only mark that was lost.
    return "index " + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow) + ", attributes " + std::to_string(info.dwFileAttributes);
}
#endif

// Makes one entry under root. The gtest checks in here leave only this function when they fail, so
// the caller has to ask for a fatal failure before it goes on. The fs calls report their errors by
// throwing.
void Lay(const fs::path& root, const Entry& e) {
    const fs::path path = root / U8(e.path);
    fs::create_directories(path.parent_path());
    switch (e.kind) {
    case Entry::File: WriteText(path, e.data); break;
    case Entry::ReadOnlyFile:
        WriteText(path, e.data);
        // Done after the text is written, since the file could then no longer be opened for
        // writing by an ordinary user.
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        break;
    case Entry::Folder: fs::create_directories(path); break;
    case Entry::Link: fs::create_symlink(e.data, path); break;
    case Entry::HardLink: fs::create_hard_link(root / U8(e.data), path); break;
#ifdef _WIN32
    case Entry::Fifo:
    case Entry::CharDevice: FAIL() << "skipped on Windows"; break;
#else
    case Entry::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    // The text "1 3" is split into major 1 and minor 3. Making the node takes root, which
    // SkipReason has checked before this is reached.
    case Entry::CharDevice: {
        unsigned major = 0, minor = 0;
        ASSERT_EQ(std::sscanf(e.data.c_str(), "%u %u", &major, &minor), 2);
        ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)), 0) << path;
        break;
    }
#endif
    case Entry::Sparse: {
        // resize_file needs an existing file and fills it up with zero bytes, so a row for a
        // source one byte past the limit gives a size instead of 16777217 characters.
        WriteText(path, "");
        fs::resize_file(path, e.size);
        break;
    }
    }
}

// The hash is good only for comparing two snapshots within one run of the test program, as
// std::hash need not give the same value in the next one. It must not be written into a row as an
// expected value.
std::string HashOf(const std::vector<std::uint8_t>& bytes) {
    return std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// Every entry under root, not following links: its kind, and for a regular
// file its inode (on Windows its file index and attributes), size and a hash
// of its bytes, so that a file replaced or changed in any byte shows.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> all;
#ifdef _WIN32
    // The iterator does not enter linked folders by default, so a link cannot lead the walk out of
    // the sandbox or round in a loop.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // The keys must have / between their parts here too, because the paths in the rows are
        // looked up in this map.
        const std::string rel = Utf8(entry.path().lexically_relative(root));
        // Asks about the entry itself; fs::status would report on a link's target instead.
        const fs::file_status st = fs::symlink_status(entry.path());
        if (fs::is_regular_file(st))
            all[rel] = "file " + IdentityAndAttributes(entry.path()) + ", " + HashOf(ReadBytes(entry.path()));
        else if (fs::is_directory(st))
            all[rel] = "folder";
        else
            all[rel] = "other";
    }
#else
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        const std::string rel = entry.path().lexically_relative(root).string();
        // With lstat a link is described as a link, so a dangling or looping one is still
        // recorded. stat would fail on it.
        if (lstat(entry.path().c_str(), &st) != 0) {
            all[rel] = "unreadable";
            continue;
        }
        // Bytes are read from regular files only: opening a FIFO without a writer would block, and
        // the zero device never ends.
        if (S_ISREG(st.st_mode)) {
            // The inode tells a file written anew from one left alone, even when the contents are
            // equal, and the mode shows a change of permissions.
            all[rel] = "file inode " + std::to_string(st.st_ino) + ", mode " + std::to_string(st.st_mode) + ", " +
                       HashOf(ReadBytes(entry.path()));
        } else if (S_ISLNK(st.st_mode)) {
            // Holds the target's text, so a link that was replaced by a file or pointed elsewhere
            // no longer matches.
            all[rel] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            all[rel] = "folder";
        } else if (S_ISFIFO(st.st_mode)) {
            all[rel] = "fifo";
        } else if (S_ISCHR(st.st_mode)) {
            all[rel] = "character device " + std::to_string(major(st.st_rdev)) + " " + std::to_string(minor(st.st_rdev));
        } else {
            all[rel] = "other";
        }
    }
#endif
    return all;
}

// The values come in the order of Case: name, sandbox, arguments, status, fragment, changes,
// system. The table is built at program start from the constants above it, so those must stay
// defined before it in this file. The row of exactly 16 MiB counts its bytes: Good("T") has 40,
// the semicolon and the line break add 2, and 16777216 - 42 = 16777174 dashes fill the rest.
const std::vector<Case> kCases = {
    // Where the output goes.
    {"a new output", {File("T.psc", Good("T"))}, {"T.psc", "-o", "T.pex"}, 0, "", {{"T.pex", "T"}}},
    {"an older .pex is replaced", {File("T.psc", Good("T")), File("T.pex", kOlderPex)}, {"T.psc", "-o", "T.pex"}, 0, "",
     {{"T.pex", "T"}}},
    {"a regular file of another kind is replaced", {File("T.psc", Good("T")), File("notes.txt", kUserText)},
     {"T.psc", "-o", "notes.txt"}, 0, "", {{"notes.txt", "T"}}},
    {"-o the input", {File("T.psc", Good("T"))}, {"T.psc", "-o", "T.psc"}, 1, "it is the input 'T.psc' itself"},
    {"-o the input, the source in error", {File("T.psc", kInError)}, {"T.psc", "-o", "T.psc"}, 1, "the input 'T.psc' itself"},
    {"-o the input by another path", {File("sub/T.psc", Good("T"))}, {"sub/T.psc", "-o", "sub/../sub/./T.psc"}, 1,
     "the input 'sub/T.psc' itself"},
    {"-o a hard link to the input", {File("T.psc", Good("T")), HardLink("T.pex", "T.psc")}, {"T.psc", "-o", "T.pex"}, 1,
     "the input 'T.psc' itself"},
    {"-o a symbolic link to the input", {File("T.psc", Good("T")), Link("T.pex", "T.psc")}, {"T.psc", "-o", "T.pex"}, 1,
     "the input 'T.psc' itself"},
    {"-o a dangling link", {File("T.psc", Good("T")), Link("T.pex", "gone/T.pex")}, {"T.psc", "-o", "T.pex"}, 1,
     "a symbolic link to 'gone/T.pex', which does not exist"},
    {"-o a link in a loop", {File("T.psc", Good("T")), Link("T.pex", "U.pex"), Link("U.pex", "T.pex")},
     {"T.psc", "-o", "T.pex"}, 1, "a symbolic link to 'U.pex': Too many levels of symbolic links"},
    {"-o a link to an older .pex: written through, the link kept",
     {File("T.psc", Good("T")), File("real/T.pex", kOlderPex), Link("T.pex", "real/T.pex")}, {"T.psc", "-o", "T.pex"}, 0,
     "", {{"real/T.pex", "T"}}},
    {"-o a link, the source in error: the older .pex removed, the link kept",
     {File("T.psc", kInError), File("real/T.pex", kOlderPex), Link("T.pex", "real/T.pex")}, {"T.psc", "-o", "T.pex"}, 1,
     "removed", {{"real/T.pex", ""}}},
    {"-o in a folder that does not exist", {File("T.psc", Good("T"))}, {"T.psc", "-o", "gone/T.pex"}, 1,
     "there is no folder 'gone'"},
    {"-o a folder that does not exist", {File("T.psc", Good("T"))}, {"T.psc", "-o", "gone/"}, 1, "there is no such folder"},
    {"-o a pipe", {File("T.psc", Good("T")), Fifo("T.pex")}, {"T.psc", "-o", "T.pex"}, 1,
     "it is a pipe (FIFO), and velko-pex replaces only a regular file"},
    {"-o a device", {File("T.psc", Good("T")), CharDevice("null", "1 3")}, {"T.psc", "-o", "null"}, 1,
     "it is a character device, and velko-pex replaces only a regular file"},
    {"-o a device, the source in error", {File("T.psc", kInError), CharDevice("null", "1 3")}, {"T.psc", "-o", "null"}, 1,
     "a character device"},
    {"-o a link to a device", {File("T.psc", Good("T")), CharDevice("null", "1 3"), Link("T.pex", "null")},
     {"T.psc", "-o", "T.pex"}, 1, "a character device"},

    // A folder as -o.
    {"-o a folder", {File("T.psc", Good("T")), Folder("out")}, {"T.psc", "-o", "out"}, 0, "", {{"out/T.pex", "T"}}},
    {"-o a folder: named as the Scriptname writes it", {File("lower.psc", Good("LOWER")), Folder("out")},
     {"lower.psc", "-o", "out/"}, 0, "", {{"out/LOWER.pex", "LOWER"}}},
    {"-o a folder, the source in error: the older .pex removed, any letter case",
     {File("T.psc", kInError), File("out/t.pex", kOlderPex)}, {"T.psc", "-o", "out"}, 1, "removed '" + Joined("out", "t.pex") + "'",
     {{"out/t.pex", ""}}},
    {"-o a folder, the source in error: a file that is not a .pex kept",
     {File("T.psc", kInError), File("out/T.pex", kUserText)}, {"T.psc", "-o", "out"}, 1,
     "kept '" + Joined("out", "T.pex") + "': it is not a compiled script"},
    {"-o a folder holding a folder of the output's name", {File("T.psc", Good("T")), Folder("out/T.pex")},
     {"T.psc", "-o", "out"}, 1, "it is a folder, and velko-pex replaces only a regular file"},
    {"-o a folder where the output would be the input", {File("out/T.pex", Good("T"))}, {"out/T.pex", "-o", "out"}, 1,
     "the input 'out/T.pex' itself"},

    // After an error.
    {"the source in error: the older .pex removed", {File("T.psc", kInError), File("T.pex", kOlderPex)},
     {"T.psc", "-o", "T.pex"}, 1, "removed 'T.pex', compiled from an earlier source", {{"T.pex", ""}}},
    {"the source in error: a file that is not a .pex kept", {File("T.psc", kInError), File("T.pex", kUserText)},
     {"T.psc", "-o", "T.pex"}, 1, "kept 'T.pex': it is not a compiled script"},

    // What is read.
    {"a missing input", {File("T.pex", kOlderPex)}, {"T.psc", "-o", "T.pex"}, 1, "T.psc: error: cannot read", {{"T.pex", ""}}},
    {"a folder as input", {Folder("T.psc")}, {"T.psc", "-o", "T.pex"}, 1, "T.psc: error: is a folder, not a script source"},
    {"a pipe as input", {Fifo("T.psc")}, {"T.psc", "-o", "T.pex"}, 1, "is a pipe (FIFO), not a script source"},
    {"a device that never ends as input", {CharDevice("zero", "1 5")}, {"zero", "-o", "T.pex"}, 1,
     "zero: error: is a character device, not a script source"},
    {"a source past 16 MiB: refused, the older .pex removed", {Sparse("T.psc", kLimit + 1), File("T.pex", kOlderPex)},
     {"T.psc", "-o", "T.pex"}, 1, "is 16777217 bytes, more than 16 MiB (16777216 bytes)", {{"T.pex", ""}}},
    {"a source of exactly 16 MiB", {File("T.psc", Good("T") + ";" + std::string(kLimit - Good("T").size() - 2, '-') + "\n")},
     {"T.psc", "-o", "T.pex"}, 0, "", {{"T.pex", "T"}}},
    {"a byte order mark at the start is skipped", {File("T.psc", "\xEF\xBB\xBF" + Good("T"))}, {"T.psc", "-o", "T.pex"}, 0,
     "", {{"T.pex", "T"}}},
    {"a byte order mark elsewhere is refused", {File("T.psc", "Scriptname T\n\xEF\xBB\xBF")}, {"T.psc", "-o", "T.pex"}, 1,
     "T.psc(2,1): unexpected character byte 0xEF"},
    {"a Scriptname that is not the file's name", {File("T.psc", Good("U")), File("T.pex", kOlderPex)},
     {"T.psc", "-o", "T.pex"}, 1, "T.psc(1,1): the script is named 'U' but its file is 'T.psc'", {{"T.pex", ""}}},
    {"a Scriptname in another letter case", {File("T.psc", Good("t"))}, {"T.psc", "-o", "T.pex"}, 0, "", {{"T.pex", "t"}}},

    // The temporary file.
    {"the .partial names taken by the user's files",
     {File("T.psc", Good("T")), File("T.pex.partial", kUserText), File("T.pex.1.partial", kUserText)},
     {"T.psc", "-o", "T.pex"}, 0, "", {{"T.pex", "T"}}},

    // Several inputs.
    {"several inputs into a folder", {File("A.psc", Good("A")), File("B.psc", Good("B")), Folder("out")},
     {"A.psc", "B.psc", "-o", "out"}, 0, "", {{"out/A.pex", "A"}, {"out/B.pex", "B"}}},
    {"several inputs, -o a file", {File("A.psc", Good("A")), File("B.psc", Good("B")), File("x.pex", kOlderPex)},
     {"A.psc", "B.psc", "-o", "x.pex"}, 2, "with several inputs, -o must name an existing folder"},
    {"several inputs, one in error: the others written",
     {File("A.psc", Good("A")), File("B.psc", kInError), File("out/B.pex", kOlderPex)}, {"B.psc", "A.psc", "-o", "out"}, 1,
     "B.psc(3,1): missing EndEvent", {{"out/A.pex", "A"}, {"out/B.pex", ""}}},
    {"two scripts of one name", {File("a/T.psc", Good("T")), File("b/T.psc", Good("T")), Folder("out")},
     {"a/T.psc", "b/T.psc", "-o", "out"}, 1, "b/T.psc: error: will not write '" + Joined("out", "T.pex") + "': it was written from 'a/T.psc'",
     {{"out/T.pex", "T"}}},

    // Names with spaces and letters past ASCII, as typed.
    {"a folder and an output named with spaces and non-ASCII letters",
     {File("mes scripts/été π/T.psc", Good("T")), Folder("sortie ü")},
     {"mes scripts/été π/T.psc", "-o", "sortie ü/Ünïcode π.pex"}, 0, "", {{"sortie ü/Ünïcode π.pex", "T"}}},
    {"-o a folder named with spaces and non-ASCII letters", {File("mes scripts/été π/T.psc", Good("T")), Folder("sortie ü")},
     {"mes scripts/été π/T.psc", "-o", "sortie ü"}, 0, "", {{"sortie ü/T.pex", "T"}}},
    {"a non-ASCII file name in a message, byte for byte", {File("été π.psc", Good("T"))}, {"été π.psc", "-o", "T.pex"}, 1,
     "été π.psc(1,1): the script is named 'T' but its file is 'été π.psc'"},

    // What only Windows has: device names in every folder, the read-only
    // attribute, names that are one file in any letter case.
    {"-o NUL", {File("T.psc", Good("T"))}, {"T.psc", "-o", "NUL"}, 1,
     "will not write 'NUL': it is a device, and velko-pex replaces only a regular file", {}, On::Windows},
    {"-o CON, the source in error", {File("T.psc", kInError)}, {"T.psc", "-o", "CON"}, 1,
     "will not write 'CON': it is a device", {}, On::Windows},
    {"NUL as input", {File("T.pex", kOlderPex)}, {"NUL", "-o", "T.pex"}, 1,
     "NUL: error: is a device, not a script source", {{"T.pex", ""}}, On::Windows},
    {"CON as input", {}, {"CON", "-o", "T.pex"}, 1, "CON: error: is a device, not a script source", {}, On::Windows},
    {"-o a read-only file", {File("T.psc", Good("T")), ReadOnlyFile("T.pex", kOlderPex)}, {"T.psc", "-o", "T.pex"}, 1,
     "will not write 'T.pex': it is read-only", {}, On::Windows},
    {"-o a folder, the source in error: a read-only older .pex kept",
     {File("T.psc", kInError), ReadOnlyFile("out/T.pex", kOlderPex)}, {"T.psc", "-o", "out"}, 1,
     "kept the older '" + Joined("out", "T.pex") + "': it is read-only", {}, On::Windows},
    {"-o the input in another letter case", {File("T.psc", Good("T"))}, {"T.psc", "-o", "t.PSC"}, 1,
     "will not write 't.PSC': it is the input 'T.psc' itself", {}, On::Windows},

    // The program itself.
    {"--version", {}, {"--version"}, 0, "velko-pex 1\n"},
    {"--help says what a folder as -o does", {}, {"--help"}, 0, "each script is written into it as\n              <Scriptname>.pex"},
    {"--help says the size limit", {}, {"--help"}, 0, "at most 16 MiB (16777216 bytes)"},
};

// Carries only the row; the sandbox belongs to the test body, so each row starts with a fresh one.
class FileSafety : public testing::TestWithParam<Case> {};

// Runs one row. A changed path is removed from both maps after its own check, and the two loops at
// the end compare what is left in each direction: the first finds files changed or gone, the
// second files that are new.
TEST_P(FileSafety, OnlyTheNamedFilesChange) {
    const Case& c = GetParam();
    if (const char* reason = SkipReason(c)) GTEST_SKIP() << reason;
    TempDir dir;
    // A level below the temporary folder, which leaves room for messages.txt outside the part that
    // is compared.
    const fs::path box = dir.path() / "sandbox";
    fs::create_directories(box);
    for (const Entry& e : c.sandbox) {
        Lay(box, e);
        // Without this the tool would run on an unfinished sandbox, and the row would fail for a
        // misleading reason.
        if (testing::Test::HasFatalFailure()) return;
    }
    // Must come after the last entry is laid and before the run, or the laying itself would show
    // as a change.
    std::map<std::string, std::string> before = Snapshot(box);
    const ToolRun run = RunTool(box, c.args, dir.path() / "messages.txt");
    EXPECT_EQ(run.exitCode, c.status) << run.messages;
    EXPECT_NE(run.messages.find(c.fragment), std::string::npos) << "expected: " << c.fragment << "\n" << run.messages;

    std::map<std::string, std::string> after = Snapshot(box);
    for (const Change& change : c.changes) {
        // For a new output there is nothing to erase, which does no harm. For a replaced or
        // removed file it stops the last check from asking for the old contents.
        before.erase(change.path);
        const auto found = after.find(change.path);
        if (change.script.empty()) {
            EXPECT_EQ(found, after.end()) << change.path << " should be gone";
            continue;
        }
        ASSERT_NE(found, after.end()) << change.path << " should be written";
        // The search is tied to position 0, so it tests whether the description starts with "file
        // "; a link or a folder at this path fails.
        EXPECT_EQ(found->second.rfind("file ", 0), 0u) << change.path << " is " << found->second;
        // The iterator is invalid after this, so the check that prints it has to stay above.
        after.erase(found);
        const pexread::ReadResult r = pexread::ReadPex(ReadBytes(box / U8(change.path)));
        ASSERT_TRUE(r.ok) << change.path << ": " << r.error;
        ASSERT_EQ(r.file.objects.size(), 1u);
        EXPECT_EQ(r.file.objects[0].name, change.script) << change.path;
    }
    // Everything else as it was, and nothing new.
    for (const auto& [path, was] : before) {
        const auto now = after.find(path);
        // The description is read only when the path was found; the message below makes the same
        // distinction, as it is built when the check fails.
        EXPECT_TRUE(now != after.end() && now->second == was)
            << path << " changed: was " << was << ", now " << (now == after.end() ? "gone" : now->second);
    }
    // A leftover .partial file shows up here, since no row lists one as a change.
    for (const auto& [path, now] : after)
        EXPECT_TRUE(before.count(path)) << path << " was made: " << now;
}

// gtest takes only letters, digits and underscores in a test name, and each name must be unique.
// Other characters become underscores, which could make two rows alike, so the index goes in
// front: the first row is 0_a_new_output.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    // The cast matters for names with bytes past ASCII: isalnum is undefined for a negative char.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return std::to_string(info.index) + "_" + name;
}

// ValuesIn copies the rows while the program starts, so kCases has to be defined above in this
// same file.
INSTANTIATE_TEST_SUITE_P(Cases, FileSafety, testing::ValuesIn(kCases), CaseName);

// The byte order mark changes nothing of the compiled file.
TEST(SourceText, AByteOrderMarkGivesTheSameBytes) {
    TempDir dir;
    // The two sources share one file name in separate folders, because the .pex stores that name
    // and a different one would change the bytes.
    WriteText(dir.path() / "plain/T.psc", Good("T"));
    WriteText(dir.path() / "marked/T.psc", "\xEF\xBB\xBF" + Good("T"));
    // Stops the test if a compilation fails, so the comparison below never looks at an output that
    // was not written.
    ASSERT_EQ(Compile(dir.path() / "plain/T.psc", dir.path() / "plain/T.pex").exitCode, 0);
    ASSERT_EQ(Compile(dir.path() / "marked/T.psc", dir.path() / "marked/T.pex").exitCode, 0);
    EXPECT_EQ(ReadBytes(dir.path() / "plain/T.pex"), ReadBytes(dir.path() / "marked/T.pex"));
}

}  // namespace
