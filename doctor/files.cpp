// Reading files and folders with the wide Windows API.
#include "doctor/files.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

namespace doctor {

namespace {
// Wraps the Windows calls for files, paths, times and text, turning failures into empty results,
// false or fallback text. Stat underlies the file and folder tests, and Combine joins the 32-bit
// halves in which Windows hands over sizes and times. An InputFile must be opened successfully
// before Read returns bytes, and the size taken at opening bounds every later read. Paths stay
// wide throughout, while error messages come out as UTF-8.
std::uint64_t Combine(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }
}  // namespace

std::optional<FileFacts> Stat(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A missing path and one that can't be queried look the same here, so both IsFile and IsFolder
    // answer false for either.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    FileFacts facts;
    facts.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.size = Combine(data.nFileSizeHigh, data.nFileSizeLow);
    // Kept as one UTC count of 100-nanosecond ticks, so times compare as plain numbers;
    // LocalTimeText splits it again.
    facts.lastWrite = Combine(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return facts;
}

bool IsFile(const std::wstring& path) {
    const auto facts = Stat(path);
    return facts && !facts->directory;
}

bool IsFolder(const std::wstring& path) {
    const auto facts = Stat(path);
    return facts && facts->directory;
}

InputFile::~InputFile() {
    if (handle_) CloseHandle(handle_);
}

bool InputFile::Open(const std::wstring& path, std::string* why) {
    // Sharing write and delete access lets this open succeed while another program still holds the
    // file open for writing, as with a live log.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (why) *why = SystemMessage(GetLastError());
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        // The error is read before CloseHandle, which could overwrite it. The handle is closed
        // here because the destructor only knows handle_, still unset for this file.
        if (why) *why = SystemMessage(GetLastError());
        CloseHandle(h);
        return false;
    }
    handle_ = h;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

std::vector<std::uint8_t> InputFile::Read(std::uint64_t offset, std::size_t count) const {
    std::vector<std::uint8_t> bytes;
    if (!handle_ || offset >= size_) return bytes;
    // The test above guarantees offset < size_, so the subtraction can't wrap. With size_ 100,
    // offset 90 and count 50, count becomes 10.
    if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        // The offset travels with each request, so a read doesn't depend on where an earlier one
        // left the file position.
        OVERLAPPED at{};
        const std::uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        // ReadFile takes a 32-bit length, so large reads go in pieces of at most 16 MiB: 20 MiB is
        // read as 16, then 4.
        const DWORD chunk = static_cast<DWORD>(count - done > 0x1000000 ? 0x1000000 : count - done);
        DWORD got = 0;
        // A file that shrank since Open ends the loop early; the caller then gets the bytes read
        // so far.
        if (!ReadFile(handle_, bytes.data() + done, chunk, &got, &at) || got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::wstring Join(const std::wstring& folder, const std::wstring& relative) {
    if (folder.empty()) return relative;
    if (folder.back() == L'\\' || folder.back() == L'/') return folder + relative;
    return folder + L'\\' + relative;
}

std::wstring Parent(const std::wstring& path) {
    std::wstring p = path;
    while (p.size() > 1 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    const auto cut = p.find_last_of(L"\\/");
    // A bare name ends here, and so does "C:\", which the trimming above has cut to "C:".
    if (cut == std::wstring::npos) return L"";
    // "C:\" and "\\server\share" have no parent of their own.
    if (cut == 2 && p.size() > 1 && p[1] == L':') return p.size() > 3 ? p.substr(0, 3) : L"";
    if (cut == 0 || (cut == 1 && p[0] == L'\\')) return L"";
    return p.substr(0, cut);
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // On failure the caller gets the path back unchanged, not an empty string.
    if (need == 0) return path;
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    // The first call counts the terminating null, the second doesn't: "C:\Games" gives need 9, got
    // 8. A got of need or more means the result no longer fitted.
    if (got == 0 || got >= need) return path;
    full.resize(got);
    return full;
}

std::wstring ProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A truncated path is reported as the full buffer size, so it is rejected too.
    if (got == 0 || got >= path.size()) return L"";
    path.resize(got);
    return Parent(path);
}

std::wstring WorkingFolder() {
    const DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return L"";
    std::wstring path(need, L'\0');
    const DWORD got = GetCurrentDirectoryW(need, path.data());
    if (got == 0 || got >= need) return L"";
    path.resize(got);
    return path;
}

std::wstring DocumentsFolder() {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
    return path;
}

std::vector<std::wstring> FilesMatching(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(Join(folder, pattern).c_str(), &found);
    // No match and an unreadable folder both give an empty list. Names come without their folder,
    // in the order the file system supplies.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

std::string LocalTimeText(std::uint64_t fileTime) {
    FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    FILETIME local;
    SYSTEMTIME t;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return "an unknown time";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The explicit length keeps the terminator out of the count. Zero length would make the call
    // fail, hence the early return for empty text.
    const int need = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(need), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), need, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int need = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(need), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), need);
    return out;
}

std::string AnsiToUtf8(const std::string& text) {
    if (text.empty()) return {};
    // Decodes by the system's ANSI code page, so the same bytes can give different text on another
    // machine.
    const int need = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(need), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), need);
    return Utf8(wide);
}

std::string SystemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER Windows stores a pointer to its own buffer in text, hence the cast and
    // the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are
    // passed.
    const DWORD got = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (got && text) out = Utf8(std::wstring(text, got));
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) out.pop_back();
    char number[32];
    std::snprintf(number, sizeof number, "Windows error %lu", code);
    // The number stays even when Windows has a text, since that text follows the system's
    // language.
    return out.empty() ? std::string(number) : out + " (" + number + ")";
}

}  // namespace doctor
