// The files on POSIX systems. POSIX calls rather than the standard streams,
// for what the streams cannot say: what kind of file a path is, which file it
// is, and a create that fails when the name is taken.
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pex {

namespace {

constexpr unsigned char kMagic[4] = {0xFA, 0x57, 0xC0, 0xDE};

std::string Errno() { return std::strerror(errno); }

std::string Quote(const fs::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += "'";
    return quoted;
}

FileId IdOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// What a file that is neither a regular file nor a folder is.
std::string KindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a regular file";
}

// The input a file is, if it is one.
const Input* InputWithId(const std::vector<Input>& inputs, FileId id, const fs::path& resolved) {
    for (const Input& in : inputs)
        if (in.exists && (in.id == id || in.resolved == resolved)) return &in;
    return nullptr;
}

fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path : resolved;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv) : args_(argv, argv + argc) {
    for (std::string& arg : args_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
}

fs::path PathOf(const std::string& utf8) { return fs::path(utf8); }

std::optional<FileId> IdentityOf(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdOf(st);
}

Input DescribeInput(const std::string& path) {
    Input in;
    in.path = path;
    if (const std::optional<FileId> id = IdentityOf(path)) {
        in.exists = true;
        in.id = *id;
        in.resolved = Resolved(path);
    }
    return in;
}

bool IsFolder(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadSource(const std::string& path, std::string& text, std::string& error) {
    // The kind and the size are known before anything is opened, so that a
    // pipe, a device or a huge file is never read.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read: " + Errno();
        return false;
    }
    const std::string limit = "16 MiB (" + std::to_string(kSourceLimit) + " bytes), the most velko-pex reads";
    auto refuse = [&](const struct stat& s) {
        if (S_ISDIR(s.st_mode)) error = "is a folder, not a script source";
        else if (!S_ISREG(s.st_mode)) error = "is " + KindOf(s.st_mode) + ", not a script source: velko-pex reads regular files only";
        else if (static_cast<std::uint64_t>(s.st_size) > kSourceLimit)
            error = "is " + std::to_string(s.st_size) + " bytes, more than " + limit;
        else return false;
        return true;
    };
    if (refuse(st)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read: " + Errno();
        return false;
    }
    // The file opened may not be the one looked at, if the name changed.
    if (::fstat(fd, &st) != 0 || refuse(st)) {
        if (error.empty()) error = "cannot read: " + Errno();
        ::close(fd);
        return false;
    }
    // Read to the end, though never past the limit: a file may grow, and some
    // regular files (in /proc) say they are empty.
    std::string all(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t size = 0;
    while (size <= kSourceLimit) {
        if (size == all.size()) all.resize(std::min(kSourceLimit + 1, 2 * size + 4096));
        const ssize_t n = ::read(fd, all.data() + size, all.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read: " + Errno();
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (size > kSourceLimit) {
        error = "is more than " + limit;
        return false;
    }
    all.resize(size);
    // Editors on Windows start a UTF-8 file with a byte order mark.
    if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) all.erase(0, 3);
    text = std::move(all);
    return true;
}

bool PlaceOutput(const fs::path& requested, const std::vector<Input>& inputs, fs::path& target, std::string& error) {
    struct stat link;
    if (::lstat(requested.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            error = "cannot write " + Quote(requested) + ": " + Errno();
            return false;
        }
        const std::string text = requested.string();
        if (!text.empty() && text.back() == '/') {
            error = "cannot write into " + Quote(requested) + ": there is no such folder";
            return false;
        }
        const fs::path folder = requested.has_parent_path() ? requested.parent_path() : fs::path(".");
        if (!IsFolder(folder)) {
            error = "cannot write " + Quote(requested) + ": there is no folder " + Quote(folder);
            return false;
        }
        target = requested;
        return true;
    }
    struct stat st = link;
    if (S_ISLNK(link.st_mode) && ::stat(requested.c_str(), &st) != 0) {
        const int why = errno;
        std::error_code ec;
        const fs::path to = fs::read_symlink(requested, ec);
        error = "will not write " + Quote(requested) + ": it is a symbolic link to " + Quote(to) +
                (why == ENOENT ? ", which does not exist; velko-pex writes through a link only to an existing file"
                               : ": " + std::string(std::strerror(why)));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "will not write " + Quote(requested) + ": it is " + KindOf(st.st_mode) +
                ", and velko-pex replaces only a regular file";
        return false;
    }
    const fs::path resolved = Resolved(requested);
    if (const Input* in = InputWithId(inputs, IdOf(st), resolved)) {
        error = "will not write " + Quote(requested) + ": it is the input " + Quote(in->path) + " itself";
        return false;
    }
    target = S_ISLNK(link.st_mode) ? resolved : requested;
    return true;
}

bool WriteOutput(const fs::path& target, const std::vector<std::uint8_t>& bytes, std::string& error) {
    // Out.pex.partial, else Out.pex.1.partial and on: a name nobody holds,
    // as the create fails when the file is there.
    fs::path temp;
    int fd = -1;
    for (int n = 0; n < 100 && fd < 0; ++n) {
        temp = target;
        if (n > 0) temp += '.' + std::to_string(n);
        temp += ".partial";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) {
            error = "cannot create " + Quote(temp) + ": " + Errno();
            return false;
        }
    }
    if (fd < 0) {
        error = "cannot create a temporary file beside " + Quote(target) + ": the names up to " + Quote(temp) + " are taken";
        return false;
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const std::string why = written ? "" : Errno();
    if (::close(fd) != 0 || !written) {
        error = "cannot write " + Quote(temp) + ": " + (why.empty() ? Errno() : why);
        ::unlink(temp.c_str());
        return false;
    }
    // The target was checked before the compile; a folder, a device or a
    // link that has taken its place since is not replaced either.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "will not write " + Quote(target) + ": it has become " +
                (S_ISLNK(st.st_mode) ? std::string("a symbolic link") : KindOf(st.st_mode));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + Quote(temp) + " to " + Quote(target) + ": " + Errno();
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string RemoveStaleOutput(const fs::path& target, const std::vector<Input>& inputs) {
    // Through a link, the file it leads to is the output; the link stays.
    struct stat link;
    const bool linked = ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    const fs::path real = linked ? Resolved(target) : target;
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) return "";
    if (!S_ISREG(st.st_mode) || InputWithId(inputs, IdOf(st), Resolved(real))) return "";
    const int fd = ::open(real.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    unsigned char head[sizeof kMagic] = {};
    const bool compiled = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                          std::memcmp(head, kMagic, sizeof head) == 0;
    struct stat opened;
    const bool same = ::fstat(fd, &opened) == 0 && IdOf(opened) == IdOf(st);
    ::close(fd);
    if (!compiled || !same)
        return "kept " + Quote(real) + ": it is not a compiled script, so not velko-pex's to remove";
    if (::unlink(real.c_str()) != 0) return "cannot remove the older " + Quote(real) + ": " + Errno();
    return "removed " + Quote(real) + ", compiled from an earlier source";
}

}  // namespace pex
