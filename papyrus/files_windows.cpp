// The files on Windows, through the wide Win32 calls, so that any name the
// user can type is reached: what kind of file a path is (a device name such
// as NUL or CON names no file, in any folder and with any extension), which
// file it is (the volume's serial number and the file index), and a create
// that fails when the name is taken.
#include "files.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

namespace pex {

namespace {

constexpr unsigned char kMagic[4] = {0xFA, 0x57, 0xC0, 0xDE};

std::string Utf8(const wchar_t* text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string Utf8(const std::wstring& text) { return Utf8(text.data(), static_cast<int>(text.size())); }

// The system's text for an error code, without its closing period.
std::string Message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? Utf8(text, static_cast<int>(length)) : "error " + std::to_string(code);
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}

std::string LastError() { return Message(::GetLastError()); }

std::string Quote(const fs::path& path) {
    std::string quoted = "'";
    quoted += Utf8(path.native());
    quoted += "'";
    return quoted;
}

// A handle closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (ok()) ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens what path names, following links; folders open too. access 0 asks
// for nothing but the file's attributes.
HANDLE Open(const fs::path& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// True when path names a device rather than a file: NUL, CON, COM1 and the
// like are devices in every folder, and \\.\ names the device space.
bool IsDeviceName(const fs::path& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
    return full.rfind(L"\\\\.\\", 0) == 0;
}

// What an opened handle is, when it is no regular file: "a folder", "a
// device", "a pipe"; empty for a regular file.
std::string KindOf(HANDLE h, const BY_HANDLE_FILE_INFORMATION* info) {
    switch (::GetFileType(h)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: return "a device";
    case FILE_TYPE_PIPE: return "a pipe";
    default: return "not a regular file";
    }
    if (info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return "a folder";
    return "";
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The file a handle is open on, by the path with every link resolved; empty
// when the system cannot say. The \\?\ before a drive letter is left out.
fs::path FinalPath(HANDLE h) {
    const DWORD size = ::GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(h, path.data(), size, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= size) return {};
    path.resize(length);
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 5 && path[5] == L':') path.erase(0, 4);
    return fs::path(path);
}

// The path with every link resolved where the file exists, else the full
// path, so that two names of one file compare equal.
fs::path Resolved(const fs::path& path) {
    Handle h(Open(path, 0));
    if (h.ok()) {
        const fs::path final = FinalPath(h.get());
        if (!final.empty()) return final;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

// Paths compare without regard to letter case, as the system's do.
bool SamePath(const fs::path& a, const fs::path& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

const Input* InputWithId(const std::vector<Input>& inputs, FileId id, const fs::path& resolved) {
    for (const Input& in : inputs)
        if (in.exists && (in.id == id || SamePath(in.resolved, resolved))) return &in;
    return nullptr;
}

bool IsReadOnly(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool WriteAll(HANDLE h, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; ++i) args_.push_back(Utf8(wide[i], static_cast<int>(std::wcslen(wide[i]))));
        ::LocalFree(wide);
    } else {
        args_.assign(argv, argv + argc);
    }
    for (std::string& arg : args_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
}

fs::path PathOf(const std::string& utf8) {
    const int length = static_cast<int>(utf8.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return fs::path(wide);
}

std::optional<FileId> IdentityOf(const fs::path& path) {
    if (IsDeviceName(path)) return std::nullopt;
    Handle h(Open(path, 0));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.ok() || !::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return IdOf(info);
}

Input DescribeInput(const std::string& path) {
    Input in;
    in.path = path;
    const fs::path name = PathOf(path);
    if (const std::optional<FileId> id = IdentityOf(name)) {
        in.exists = true;
        in.id = *id;
        in.resolved = Resolved(name);
    }
    return in;
}

bool IsFolder(const fs::path& path) {
    if (IsDeviceName(path)) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadSource(const std::string& path, std::string& text, std::string& error) {
    const fs::path name = PathOf(path);
    // A device is never opened: reading CON waits for the keyboard.
    if (IsDeviceName(name)) {
        error = "is a device, not a script source: velko-pex reads regular files only";
        return false;
    }
    Handle h(Open(name, GENERIC_READ));
    if (!h.ok()) {
        error = "cannot read: " + LastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h.get(), &info)) {
        const std::string kind = KindOf(h.get(), nullptr);
        error = kind.empty() ? "cannot read: " + LastError()
                             : "is " + kind + ", not a script source: velko-pex reads regular files only";
        return false;
    }
    const std::string kind = KindOf(h.get(), &info);
    if (kind == "a folder") {
        error = "is a folder, not a script source";
        return false;
    }
    if (!kind.empty()) {
        error = "is " + kind + ", not a script source: velko-pex reads regular files only";
        return false;
    }
    const std::string limit = "16 MiB (" + std::to_string(kSourceLimit) + " bytes), the most velko-pex reads";
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > kSourceLimit) {
        error = "is " + std::to_string(size) + " bytes, more than " + limit;
        return false;
    }
    // Read to the end, though never past the limit, as the file may grow.
    std::string all(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t done = 0;
    while (done <= kSourceLimit) {
        if (done == all.size()) all.resize(std::min(kSourceLimit + 1, 2 * done + 4096));
        DWORD n = 0;
        if (!::ReadFile(h.get(), all.data() + done, static_cast<DWORD>(all.size() - done), &n, nullptr)) {
            error = "cannot read: " + LastError();
            return false;
        }
        if (n == 0) break;
        done += n;
    }
    if (done > kSourceLimit) {
        error = "is more than " + limit;
        return false;
    }
    all.resize(done);
    // Editors on Windows start a UTF-8 file with a byte order mark.
    if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) all.erase(0, 3);
    text = std::move(all);
    return true;
}

bool PlaceOutput(const fs::path& requested, const std::vector<Input>& inputs, fs::path& target, std::string& error) {
    if (IsDeviceName(requested)) {
        error = "will not write " + Quote(requested) + ": it is a device, and velko-pex replaces only a regular file";
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(requested.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD why = ::GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
            error = "cannot write " + Quote(requested) + ": " + Message(why);
            return false;
        }
        const std::wstring& text = requested.native();
        if (!text.empty() && (text.back() == L'/' || text.back() == L'\\')) {
            error = "cannot write into " + Quote(requested) + ": there is no such folder";
            return false;
        }
        const fs::path folder = requested.has_parent_path() ? requested.parent_path() : fs::path(L".");
        if (!IsFolder(folder)) {
            error = "cannot write " + Quote(requested) + ": there is no folder " + Quote(folder);
            return false;
        }
        target = requested;
        return true;
    }
    const bool linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Handle h(Open(requested, 0));
    if (!h.ok()) {
        const DWORD why = ::GetLastError();
        error = "will not write " + Quote(requested) +
                (linked && (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND)
                     ? ": it is a link to a file that does not exist; velko-pex writes through a link only to an existing file"
                     : ": " + Message(why));
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h.get(), &info)) {
        const std::string kind = KindOf(h.get(), nullptr);
        error = "will not write " + Quote(requested) + ": " +
                (kind.empty() ? LastError() : "it is " + kind + ", and velko-pex replaces only a regular file");
        return false;
    }
    if (const std::string kind = KindOf(h.get(), &info); !kind.empty()) {
        error = "will not write " + Quote(requested) + ": it is " + kind + ", and velko-pex replaces only a regular file";
        return false;
    }
    const fs::path resolved = Resolved(requested);
    if (const Input* in = InputWithId(inputs, IdOf(info), resolved)) {
        error = "will not write " + Quote(requested) + ": it is the input " + Quote(PathOf(in->path)) + " itself";
        return false;
    }
    if (IsReadOnly(info)) {
        error = "will not write " + Quote(requested) + ": it is read-only, and velko-pex leaves such a file as it is";
        return false;
    }
    target = linked ? resolved : requested;
    return true;
}

bool WriteOutput(const fs::path& target, const std::vector<std::uint8_t>& bytes, std::string& error) {
    // Out.pex.partial, else Out.pex.1.partial and on: a name nobody holds,
    // as the create fails when the file is there.
    fs::path temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int n = 0; n < 100 && created == INVALID_HANDLE_VALUE; ++n) {
        temp = target;
        if (n > 0) temp += L"." + std::to_wstring(n);
        temp += L".partial";
        created = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD why = ::GetLastError();
        if (created == INVALID_HANDLE_VALUE && why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS) {
            error = "cannot create " + Quote(temp) + ": " + Message(why);
            return false;
        }
    }
    if (created == INVALID_HANDLE_VALUE) {
        error = "cannot create a temporary file beside " + Quote(target) + ": the names up to " + Quote(temp) + " are taken";
        return false;
    }
    const bool written = WriteAll(created, bytes) && ::FlushFileBuffers(created);
    const DWORD why = written ? ERROR_SUCCESS : ::GetLastError();
    if (!::CloseHandle(created) || !written) {
        error = "cannot write " + Quote(temp) + ": " + Message(written ? ::GetLastError() : why);
        ::DeleteFileW(temp.c_str());
        return false;
    }
    // The target was checked before the compile; a folder, a device, a link
    // or a read-only file that has taken its place since is not replaced either.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY))) {
        error = "will not write " + Quote(target) + ": it has become " +
                std::string((attributes & FILE_ATTRIBUTE_DIRECTORY)       ? "a folder"
                            : (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "a link"
                                                                          : "read-only");
        ::DeleteFileW(temp.c_str());
        return false;
    }
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + Quote(temp) + " to " + Quote(target) + ": " + LastError();
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

std::string RemoveStaleOutput(const fs::path& target, const std::vector<Input>& inputs) {
    if (IsDeviceName(target)) return "";
    // Opened through any link, so that the file it leads to is the output and
    // the link stays; the file removed is the one read, by its handle.
    Handle h(::CreateFileW(target.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return "";
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h.get(), &info) || !KindOf(h.get(), &info).empty()) return "";
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool linked = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    const fs::path final = FinalPath(h.get());
    const fs::path real = linked && !final.empty() ? final : target;
    if (InputWithId(inputs, IdOf(info), final.empty() ? Resolved(target) : final)) return "";
    unsigned char head[sizeof kMagic] = {};
    DWORD n = 0;
    const bool compiled = ::ReadFile(h.get(), head, sizeof head, &n, nullptr) && n == sizeof head &&
                          std::memcmp(head, kMagic, sizeof head) == 0;
    if (!compiled) return "kept " + Quote(real) + ": it is not a compiled script, so not velko-pex's to remove";
    if (IsReadOnly(info)) return "kept the older " + Quote(real) + ": it is read-only";
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(h.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return "cannot remove the older " + Quote(real) + ": " + LastError();
    return "removed " + Quote(real) + ", compiled from an earlier source";
}

}  // namespace pex
