// The platform on POSIX systems. There are no mandatory sharing modes here,
// so reading never hinders the BBS and is never refused because it holds the
// file; the access bits of the open-mode byte choose the open flags.
#include "platform/dos_error_words.h"
#include "platform/handle_table.h"
#include "platform/letter_case.h"
#include "platform/new_file.h"
#include "platform/no_color.h"
#include "platform/platform.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tally {

namespace {

// The signal of the last break not yet taken, 0 when there is none.
volatile std::sig_atomic_t breakSignalled = 0;

// The system's error behind the last DOS number made of one, for its words;
// or the program's own words for a refusal (error 0).
struct SystemFailure {
    int error = 0;
    std::uint16_t dos = 0;
    std::string words;
} lastFailure;

extern "C" void noteBreak(int signal) {
    breakSignalled = signal;
}

enum class Direction { Open, Read, Write };

bool directoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const char* name) {
    std::string n(name);
    auto slash = n.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : n.substr(0, slash);
}

std::uint16_t dosNumberOf(int error, Direction direction, const char* name);

// errno in DOS terms.
std::uint16_t dosErrorOf(int error, Direction direction, const char* name = nullptr) {
    std::uint16_t dos = dosNumberOf(error, direction, name);
    lastFailure = {error, dos, {}};
    return dos;
}

std::uint16_t dosNumberOf(int error, Direction direction, const char* name) {
    switch (error) {
    case ENOENT:
        return name && !directoryExists(parentOf(name)) ? dosError::pathNotFound
                                                        : dosError::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return dosError::pathNotFound;
    case EMFILE:
    case ENFILE:
        return dosError::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
        return dosError::accessDenied;
    case EROFS:
        return dosError::writeProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return dosError::shortTextWrite;
    case EIO:
        return direction == Direction::Write ? dosError::writeFault : dosError::readFault;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return dosError::driveNotReady;
    case EBADF:
        return dosError::invalidHandle;
    default:
        return dosError::generalFailure;
    }
}

// The system's words for the last failure, when it made the DOS number
// asked about; the files and the console share them.
std::string systemWords(std::uint16_t error) {
    SystemFailure failure = std::move(lastFailure);
    lastFailure = {};
    if (failure.dos == error && !failure.words.empty()) return failure.words;
    if (failure.error != 0 && failure.dos == error) return std::strerror(failure.error);
    return dosErrorWords(error);
}

// The directory as it was looked at, for the rules about links in it.
bool othersMayWrite(const struct stat& dir) {
    return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ownerText(uid_t uid) {
    return "user " + std::to_string(uid);
}

// A directory with a separator after it, or "." shown alone, for messages.
std::string shownDirectory(const std::string& prefix) {
    if (prefix.empty()) return ".";
    if (prefix.size() > 1 && prefix.back() == '/') return prefix.substr(0, prefix.size() - 1);
    return prefix;
}

// On Linux the entries of /proc/<pid>/fd and the like are no links to a
// name but the open objects themselves.
bool isProcDirectory(int dir) {
#ifdef __linux__
    struct statfs fs;
    return ::fstatfs(dir, &fs) == 0 && fs.f_type == 0x9fa0; // PROC_SUPER_MAGIC
#else
    (void)dir;
    return false;
#endif
}

// Whether the kernel lets a user link only files that they may already
// read and write (fs.protected_hardlinks); false where it cannot be told.
bool hardLinksProtected() {
    int fd = ::open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char value = '0';
    bool read = ::read(fd, &value, 1) == 1;
    ::close(fd);
    return read && value == '1';
}

// A descriptor that closes itself.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// A path resolved once, component by component, without following a link
// that the rule forbids: the directory that holds the last component, as a
// descriptor, and what that component is. Every later step works on the
// descriptor, so a name changed meanwhile reaches nothing.
struct Place {
    Descriptor dir;
    std::string leaf;        // the last component's name in `dir`
    std::string path;        // the path with its links followed
    bool exists = false;     // `st` tells what the leaf is
    struct stat st {};       // the leaf, a link followed
    struct stat dirStat {};  // the directory that holds it
    bool openObject = false; // the name of an open descriptor (/proc/self/fd/N)
    int error = 0;           // errno where the path cannot be resolved
    std::string refusal;     // why it may not be followed, if so
};

// Where the symbolic link `shown` in a directory may not be followed: in a
// directory that others may write, only a link of this user, of the
// directory's owner or of root is, as the kernel has it for sticky
// directories; any other could have been put there to turn this program's
// reads and writes onto a file of someone's choosing. Empty when it may.
std::string linkRefusal(const std::string& shown, const std::string& directory,
                        const struct stat& link, const struct stat& dir) {
    if (!othersMayWrite(dir)) return {};
    if (link.st_uid == ::geteuid() || link.st_uid == dir.st_uid || link.st_uid == 0) return {};
    return shown + " is a symbolic link of " + ownerText(link.st_uid) + " in " + directory +
           ", a directory that others may write (owned by " + ownerText(dir.st_uid) +
           "); it is not followed";
}

// A file with more than one name in a directory that others may write may
// have been linked there by a stranger, to have it written over: it is
// trusted only when it belongs to this user or to the directory's owner and
// the kernel lets no one link a file that they may not already write.
std::string hardLinkRefusal(const Place& place) {
    const struct stat& st = place.st;
    if (!S_ISREG(st.st_mode) || st.st_nlink < 2 || !othersMayWrite(place.dirStat)) return {};
    bool owned = st.st_uid == ::geteuid() || st.st_uid == place.dirStat.st_uid;
    if (owned && hardLinksProtected()) return {};
    std::string why = owned ? "fs.protected_hardlinks is off, so another user may have linked it"
                            : "it belongs to " + ownerText(st.st_uid) +
                                  ", neither this user nor the directory's owner";
    return place.path + " has " + std::to_string(st.st_nlink) + " names in " +
           shownDirectory(place.path.substr(0, place.path.size() - place.leaf.size())) +
           ", a directory that others may write (owned by " + ownerText(place.dirStat.st_uid) +
           "), and " + why + "; it is left alone";
}

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

Place resolve(const std::string& name) {
    Place place;
    if (name.empty()) {
        place.error = ENOENT;
        return place;
    }
    bool absolute = name[0] == '/';
    Descriptor dir(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string shown = absolute ? "/" : "";
    std::vector<std::string> parts = componentsOf(name);
    std::reverse(parts.begin(), parts.end()); // taken from the back
    int links = 0;
    while (dir.get() >= 0 && !parts.empty()) {
        std::string part = std::move(parts.back());
        parts.pop_back();
        bool last = parts.empty();
        if (part == "." && !last) continue;
        struct stat st;
        if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            place.error = errno;
            if (last && errno == ENOENT && isProcDirectory(dir.get())) {
                // No such descriptor: nothing may be made there either.
                place.refusal = shown + part + " names no open file; it is left alone";
            } else if (last && errno == ENOENT) {
                place.error = 0;
                ::fstat(dir.get(), &place.dirStat);
                place.dir = std::move(dir);
                place.leaf = part;
                place.path = shown + part;
            }
            return place;
        }
        if (S_ISLNK(st.st_mode) && part != "." && part != "..") {
            if (++links > 40) {
                place.error = ELOOP;
                return place;
            }
            struct stat dirStat;
            if (::fstat(dir.get(), &dirStat) != 0) {
                place.error = errno;
                return place;
            }
            if (isProcDirectory(dir.get())) {
                // The open object itself, whatever its name says.
                Descriptor object(::openat(dir.get(), part.c_str(), O_PATH | O_CLOEXEC));
                if (object.get() < 0 || ::fstat(object.get(), &st) != 0) {
                    place.error = errno;
                    return place;
                }
                if (last) {
                    place.exists = true;
                    place.st = st;
                    place.dirStat = dirStat;
                    place.openObject = true;
                    place.dir = std::move(dir);
                    place.leaf = part;
                    place.path = shown + part;
                    return place;
                }
                if (!S_ISDIR(st.st_mode)) {
                    place.error = ENOTDIR;
                    return place;
                }
                dir = std::move(object);
                shown += part + "/";
                continue;
            }
            place.refusal = linkRefusal(shown + part, shownDirectory(shown), st, dirStat);
            if (!place.refusal.empty()) return place;
            char target[4096];
            ssize_t n = ::readlinkat(dir.get(), part.c_str(), target, sizeof target);
            if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) {
                place.error = n < 0 ? errno : ENAMETOOLONG;
                return place;
            }
            std::string next(target, static_cast<std::size_t>(n));
            std::vector<std::string> more = componentsOf(next);
            if (more.empty()) more.push_back(".");
            for (auto it = more.rbegin(); it != more.rend(); ++it)
                parts.push_back(*it);
            if (next[0] == '/') {
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                shown = "/";
            }
            continue;
        }
        if (last) {
            place.exists = true;
            place.st = st;
            ::fstat(dir.get(), &place.dirStat);
            place.dir = std::move(dir);
            place.leaf = part;
            place.path = shown + part;
            return place;
        }
        Descriptor next(
            ::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            place.error = errno;
            return place;
        }
        dir = std::move(next);
        shown += part + "/";
    }
    if (dir.get() < 0) {
        place.error = errno;
        return place;
    }
    // The path names a directory ("/", "a/."): it is its own leaf.
    place.exists = ::fstat(dir.get(), &place.st) == 0;
    place.dirStat = place.st;
    place.dir = std::move(dir);
    place.leaf = ".";
    place.path = shown.empty() ? "." : shown;
    return place;
}

// Copies the extended attributes of the old file (its access control list
// among them) to the new one, as a copy that keeps everything does; what
// the file system or this user cannot set is left out. A list that the new
// file took from its directory's default and the old file did not have goes.
void copyExtendedAttributes(int from, int to) {
    auto namesOf = [](int fd) {
        std::vector<std::string> names;
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return names;
        std::string list(static_cast<std::size_t>(size), '\0');
        size = ::flistxattr(fd, &list[0], list.size());
        for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
            std::string one(list.c_str() + at);
            at += one.size() + 1;
            if (!one.empty()) names.push_back(one);
        }
        return names;
    };
    std::vector<std::string> old = namesOf(from);
    for (const std::string& name : namesOf(to)) {
        if (std::find(old.begin(), old.end(), name) == old.end() &&
            name.rfind("system.posix_acl", 0) == 0)
            (void)::fremovexattr(to, name.c_str());
    }
    for (const std::string& name : old) {
        ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) continue;
        std::string value(static_cast<std::size_t>(size), '\0');
        size = ::fgetxattr(from, name.c_str(), &value[0], value.size());
        if (size >= 0)
            (void)::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0);
    }
}

class PosixFiles final : public Files {
  public:
    PosixFiles() {
        // A standard descriptor closed at start would be taken by the first
        // file opened, and console lines or a report would land in it. A
        // closed standard output is held by the null device opened for
        // reading only, so that what is written to it fails as it would have
        // (EBADF) instead of vanishing.
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
                (void)::open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
        }
        // A closed pipe must be a write error, not the end of the process.
        std::signal(SIGPIPE, SIG_IGN);
        // Likewise a file-size limit: the write fails and the run says so.
        std::signal(SIGXFSZ, SIG_IGN);
        handles_.setStandard(standardInput, STDIN_FILENO);
        handles_.setStandard(standardOutput, STDOUT_FILENO);
    }

    ~PosixFiles() override {
        handles_.forEachFile([](int fd) { ::close(fd); });
    }

    // A name is resolved once; opening it again reaches the file that was
    // found then, or nothing.
    std::uint16_t open(const char* name, std::uint8_t openMode, Handle& handle) override {
        handle = noHandle;
        int flags;
        switch (openMode & 7) {
        case 0:
            flags = O_RDONLY;
            break;
        case 1:
            flags = O_WRONLY;
            break;
        case 2:
            flags = O_RDWR;
            break;
        default:
            return 12; // invalid access code
        }
        Place& place = placeOf(name, true);
        if (auto e = unusable(place, name)) return e;
        if (!place.exists) return dosErrorOf(ENOENT, Direction::Open, name);
        // Non-blocking, so that a named pipe without a writer cannot hold the
        // open (or a read) up for ever; on regular files it changes nothing.
        flags |= O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (place.openObject ? 0 : O_NOFOLLOW);
        int fd = ::openat(place.dir.get(), place.leaf.c_str(), flags);
        if (fd < 0 && errno == ELOOP && !place.openObject)
            return refuse(std::string(name) + " was changed for a symbolic link after it was " +
                          "looked at; it is not read");
        if (fd < 0) return dosErrorOf(errno, Direction::Open, name);
        struct stat st;
        if (::fstat(fd, &st) != 0 || !sameInode(st, place.st)) {
            ::close(fd);
            return refuse(std::string(name) +
                          " was changed for another file after it was looked at; it is not read");
        }
        return adopt(fd, name, handle);
    }

    // The name of the standard output or error is that stream, written
    // where it stands: opening it anew would empty the file behind it.
    std::uint16_t create(const char* name, Handle& handle) override {
        handle = noHandle;
        Place place = resolve(name);
        places_.erase(name);
        if (auto e = unusable(place, name)) return e;
        int stream = streamOf(place);
        if (stream >= 0) return adopt(::fcntl(stream, F_DUPFD_CLOEXEC, 0), name, handle);
        if (place.openObject) return refuse(descriptorRefusal(name));
        int fd = ::openat(
            place.dir.get(), place.leaf.c_str(),
            O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) blocking(fd);
        return adopt(fd, name, handle);
    }

    std::uint16_t read(Handle handle, void* buffer, std::uint16_t count,
                       std::uint16_t& got) override {
        return handles_.read(handle, buffer, count, got,
                             [](int fd, char* block, std::size_t size, std::size_t& filled) {
                                 ssize_t n;
                                 do
                                     n = ::read(fd, block, size);
                                 while (n < 0 && errno == EINTR);
                                 // Nothing there yet is no more data for now,
                                 // as at the end of a file.
                                 if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) n = 0;
                                 if (n < 0) return dosErrorOf(errno, Direction::Read);
                                 filled = static_cast<std::size_t>(n);
                                 return std::uint16_t{0};
                             });
    }

    std::uint16_t write(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& written) override {
        auto back = [](int fd, std::int64_t distance) {
            return ::lseek(fd, static_cast<off_t>(distance), SEEK_CUR) < 0
                       ? dosErrorOf(errno, Direction::Write)
                       : std::uint16_t{0};
        };
        auto put = [](int fd, const char* bytes, std::size_t size, std::size_t& done) {
            ssize_t n;
            do
                n = ::write(fd, bytes, size);
            while (n < 0 && errno == EINTR);
            if (n < 0) return dosErrorOf(errno, Direction::Write);
            done = static_cast<std::size_t>(n);
            return std::uint16_t{0};
        };
        return handles_.write(handle, buffer, count, written, back, put);
    }

    std::uint16_t seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& position) override {
        auto move = [](int fd, std::int64_t offset, SeekOrigin from, std::uint64_t& at) {
            int whence = from == SeekOrigin::Current ? SEEK_CUR
                         : from == SeekOrigin::End   ? SEEK_END
                                                     : SEEK_SET;
            off_t moved = ::lseek(fd, static_cast<off_t>(offset), whence);
            if (moved < 0)
                return errno == EINVAL ? std::uint16_t{131} : dosErrorOf(errno, Direction::Read);
            at = static_cast<std::uint64_t>(moved);
            return std::uint16_t{0};
        };
        return handles_.seek(handle, distance, origin, position, move);
    }

    std::uint16_t close(Handle handle) override {
        int fd = -1;
        auto* slot = handles_.find(handle);
        for (auto& made : newFiles_) {
            struct stat st;
            if (slot && made.second.handle == handle && ::fstat(slot->native, &st) == 0) {
                made.second.length = static_cast<std::uint64_t>(st.st_size);
                made.second.handle = noHandle;
            }
        }
        if (!handles_.release(handle, fd)) return dosError::invalidHandle;
        return ::close(fd) == 0 || errno == EINTR ? 0 : dosErrorOf(errno, Direction::Write);
    }

    ReadAhead* readAheadOf(Handle handle) override { return handles_.readAheadOf(handle); }

    bool isDevice(Handle handle) override {
        auto* slot = handles_.find(handle);
        struct stat st;
        return slot && ::fstat(slot->native, &st) == 0 && S_ISCHR(st.st_mode);
    }

    // A new file of this run goes only while its name is still that file.
    std::uint16_t remove(const char* name) override {
        auto made = newFiles_.find(name);
        if (made != newFiles_.end()) {
            NewFile& file = made->second;
            struct stat now, ours;
            bool still =
                ::fstatat(file.dir.get(), file.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstat(file.fd.get(), &ours) == 0 && sameInode(now, ours);
            int e = still && ::unlinkat(file.dir.get(), file.leaf.c_str(), 0) != 0 ? errno : 0;
            newFiles_.erase(made);
            places_.erase(name);
            return e ? dosErrorOf(e, Direction::Write, name) : 0;
        }
        places_.erase(name);
        return ::unlink(name) == 0 ? 0 : dosErrorOf(errno, Direction::Write, name);
    }

    bool sameFile(const char* a, const char* b) override {
        const Place& first = placeOf(a, true);
        const Place& second = placeOf(b, true);
        return first.refusal.empty() && second.refusal.empty() && first.exists && second.exists &&
               sameInode(first.st, second.st);
    }

    std::string resolvedName(const char* name) override {
        const Place& place = placeOf(name, true);
        return place.refusal.empty() && place.error == 0 ? place.path : std::string(name);
    }

    std::string matchLetterCase(std::string_view name) override {
        std::string exact(name);
        struct stat st;
        if (exact.empty() || ::stat(exact.c_str(), &st) == 0) return exact;
        auto slash = exact.rfind('/');
        std::string prefix = slash == std::string::npos ? "" : exact.substr(0, slash + 1);
        std::string leaf = exact.substr(prefix.size());
        DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
        if (!dir) return exact;
        LetterCaseMatch match(leaf);
        while (dirent* entry = ::readdir(dir))
            match.consider(entry->d_name);
        ::closedir(dir);
        return match.found() ? prefix + match.best() : exact;
    }

    std::uint8_t dosMajorVersion() override { return 5; }

    // --- Replacing a file whole.

    FileKind fileKind(const char* name) override {
        Place& place = placeOf(name, true);
        if (!place.refusal.empty()) {
            refuse(place.refusal);
            return FileKind::Refused;
        }
        if (place.error)
            return place.error == ENOENT || place.error == ENOTDIR ? FileKind::Missing
                                                                   : FileKind::Other;
        if (!place.exists) return FileKind::Missing;
        if (streamOf(place) >= 0) return FileKind::Other;
        if (place.openObject) {
            refuse(descriptorRefusal(name));
            return FileKind::Refused;
        }
        const struct stat& st = place.st;
        if (S_ISREG(st.st_mode)) {
            if (st.st_nlink < 2) return FileKind::Regular;
            std::string why = hardLinkRefusal(place);
            if (why.empty()) return FileKind::Linked;
            refuse(why);
            return FileKind::Refused;
        }
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
            // Bytes written to a pipe that no one reads are lost, yet the
            // writer would be told they went through.
            refuse(std::string(name) + " is a named pipe or a socket, not a file");
            return FileKind::Refused;
        }
        return FileKind::Other;
    }

    std::uint16_t createBeside(const char* target, std::string& created, Handle& handle) override {
        handle = noHandle;
        created.clear();
        Place& place = placeOf(target, true);
        if (auto e = unusable(place, target)) return e;
        if (place.openObject || streamOf(place) >= 0) return dosError::accessDenied;
        Descriptor old;
        if (place.exists) {
            if (::faccessat(place.dir.get(), place.leaf.c_str(), W_OK, AT_EACCESS) != 0)
                return dosErrorOf(errno, Direction::Open, target);
            // Read for its extended attributes; where it may not be read,
            // the new file goes without them.
            old.reset(::openat(place.dir.get(), place.leaf.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat st;
            if (old.get() >= 0 && (::fstat(old.get(), &st) != 0 || !sameInode(st, place.st)))
                return refuse(std::string(target) + " was changed for another file after it " +
                              "was looked at; it is left alone");
        }
        std::string prefix = place.path.substr(0, place.path.size() - place.leaf.size());
        return createNewFile(place.dir.get(), prefix, place.leaf,
                             place.exists ? &place.st : nullptr, old.get(),
                             place.exists ? 0600 : 0666, created, handle);
    }

    std::uint16_t createTemporary(std::string& created, Handle& handle) override {
        handle = noHandle;
        created.clear();
        const char* tmp = std::getenv("TMPDIR");
        std::string directory = tmp && *tmp ? tmp : "/tmp";
        if (directory.back() != '/') directory += '/';
        Descriptor dir(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) return dosErrorOf(errno, Direction::Open, directory.c_str());
        return createNewFile(dir.get(), directory, "", nullptr, -1, 0600, created, handle);
    }

    std::uint16_t flush(Handle handle) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        if (::fsync(slot->native) == 0 || errno == EINVAL || errno == EROFS) return 0;
        return dosErrorOf(errno, Direction::Write);
    }

    // The new file takes the place it was made beside, through the
    // directory found then; it goes only while its name is still the file
    // that was written, which another user of the directory could swap.
    std::uint16_t replace(const char* from, const char* target) override {
        auto made = newFiles_.find(from);
        if (made == newFiles_.end() || made->second.target.empty()) {
            struct stat st;
            if (::lstat(from, &st) != 0) return dosErrorOf(errno, Direction::Write, from);
            return refuse(std::string(from) + " is not a new file made beside " + target);
        }
        NewFile& file = made->second;
        places_.erase(target);
        auto stillOurs = [&](const std::string& leaf) {
            struct stat now, ours;
            return ::fstatat(file.dir.get(), leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                   ::fstat(file.fd.get(), &ours) == 0 && sameInode(now, ours);
        };
        if (!stillOurs(file.leaf))
            return refuse(std::string(from) + " is no longer the file that was written");
        if (::renameat(file.dir.get(), file.leaf.c_str(), file.dir.get(), file.target.c_str()) != 0)
            return dosErrorOf(errno, Direction::Write, target);
        if (!stillOurs(file.target)) {
            // Swapped in the moment between the look and the rename: what
            // stands there now is not ours, and goes back where it came
            // from; the caller may still write the new file over the place.
            (void)::renameat(file.dir.get(), file.target.c_str(), file.dir.get(),
                             file.leaf.c_str());
            file.target.clear();
            return refuse(std::string(from) + " was swapped for another file as it took the " +
                          "place of " + target);
        }
        // The rename is only lasting once the directory has reached the disk.
        Descriptor synced(::openat(file.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (synced.get() >= 0) (void)::fsync(synced.get());
        newFiles_.erase(made);
        return 0;
    }

    std::uint16_t openWritten(const char* created, Handle& handle, std::uint32_t& size) override {
        handle = noHandle;
        size = 0;
        auto made = newFiles_.find(created);
        if (made == newFiles_.end())
            return refuse(std::string(created) + " is not a new file that this run wrote");
        NewFile& file = made->second;
        if (file.handle != noHandle) return dosError::accessDenied;
        int fd = ::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return dosErrorOf(errno, Direction::Open, created);
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            ::close(fd);
            return dosErrorOf(errno, Direction::Read, created);
        }
        size = file.length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(file.length);
        return adopt(fd, created, handle);
    }

    std::uint16_t openInPlace(const char* target, Handle& handle) override {
        handle = noHandle;
        Place& place = placeOf(target, false);
        if (auto e = unusable(place, target)) return e;
        if (place.openObject || streamOf(place) >= 0) return dosError::accessDenied;
        // Read access too, where it is allowed, for the system's way of
        // reserving room on file systems that cannot do it themselves.
        const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(place.dir.get(), place.leaf.c_str(), O_RDWR | flags, 0666);
        if (fd < 0 && errno == EACCES)
            fd = ::openat(place.dir.get(), place.leaf.c_str(), O_WRONLY | flags, 0666);
        if (fd < 0) return dosErrorOf(errno, Direction::Open, target);
        Descriptor opened(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0) return dosErrorOf(errno, Direction::Open, target);
        if (!S_ISREG(st.st_mode))
            return refuse(std::string(target) + " is not a regular file; it is not written over");
        if (place.exists && !sameInode(st, place.st))
            return refuse(std::string(target) + " was changed for another file after it was " +
                          "looked at; it is left alone");
        place.st = st;
        place.exists = true;
        if (std::string why = hardLinkRefusal(place); !why.empty()) return refuse(why);
        blocking(fd);
        return adopt(opened.release(), target, handle);
    }

    // The room is asked of the file system itself; only where it has no
    // such call does the library's way stand in, which writes zeros past
    // the end. Whatever failed, the file is cut back to its old length.
    std::uint16_t reserve(Handle handle, std::uint32_t size) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        if (size == 0) return 0;
        const int fd = slot->native;
        struct stat before;
        if (::fstat(fd, &before) != 0) return dosErrorOf(errno, Direction::Write);
        int e;
        do
            e = ::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
        while (e == EINTR);
        if (e == EOPNOTSUPP || e == ENOSYS) {
            do
                e = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
            while (e == EINTR);
        }
        if (e == 0) return 0;
        // An old file that cannot be cut back stops the run with that error,
        // so the grown file is not left unreported.
        struct stat after;
        if (::fstat(fd, &after) == 0 && after.st_size != before.st_size &&
            ::ftruncate(fd, before.st_size) != 0)
            return dosErrorOf(errno, Direction::Write);
        if (e == EINVAL || e == EOPNOTSUPP || e == ENOSYS || e == EBADF) return 0;
        return dosErrorOf(e, Direction::Write);
    }

    std::uint16_t truncate(Handle handle) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        off_t at = ::lseek(slot->native, 0, SEEK_CUR);
        if (at < 0 || ::ftruncate(slot->native, at) != 0)
            return dosErrorOf(errno, Direction::Write);
        return 0;
    }

    std::string describeError(std::uint16_t error) override { return systemWords(error); }
    bool lastWasRefusal(std::uint16_t error) override {
        return lastFailure.error == 0 && lastFailure.dos == error && !lastFailure.words.empty();
    }
    std::string currentDirectory() override {
        char path[4096];
        return ::getcwd(path, sizeof path) ? std::string(path) : std::string(".");
    }

    // --- The setup program's calls ---
    std::uint16_t fileInfo(const char* name, FileInfo& info) override {
        info = {};
        Place& place = placeOf(name, true);
        if (auto e = unusable(place, name)) return e;
        if (!place.exists) return dosErrorOf(ENOENT, Direction::Open, name);
        const struct stat& st = place.st;
        // Another descriptor's name (/dev/fd/3) is no file to write, whatever
        // this process happens to hold open there.
        bool descriptor = place.openObject && streamOf(place) < 0;
        info.type = descriptor            ? FileInfo::Type::Other
                    : S_ISREG(st.st_mode) ? FileInfo::Type::Regular
                    : S_ISDIR(st.st_mode) ? FileInfo::Type::Directory
                                          : FileInfo::Type::Other;
        info.size = static_cast<std::uint64_t>(st.st_size);
        info.links = static_cast<std::uint32_t>(st.st_nlink);
        info.executable = S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
        return 0;
    }

    // The lock is held on the directory of the real file, which no replace
    // takes away, so that a run that creates the file waits as well; flock,
    // not fcntl, so that closing some other descriptor does not end it.
    // Anyone who may read the directory may lock it too, so the wait has an
    // end.
    std::uint16_t lockFile(const char* name, Handle& lock) override {
        lock = noHandle;
        Place& place = placeOf(name, true);
        if (auto e = unusable(place, name)) return e;
        int fd = ::openat(place.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return dosErrorOf(errno, Direction::Open, name);
        constexpr int waits = 100; // of 50 ms each
        int locked = -1;
        for (int wait = 0; wait <= waits; ++wait) {
            if ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (wait < waits) ::usleep(50000);
        }
        if (locked != 0) {
            int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                std::string prefix = place.path.substr(0, place.path.size() - place.leaf.size());
                std::string directory =
                    prefix.empty() ? currentDirectory() : shownDirectory(prefix);
                lastFailure = {0, dosError::sharingViolation,
                               "another process holds the lock on " + directory +
                                   " (the directory serves as the lock file) and kept it for " +
                                   "5 seconds"};
                return dosError::sharingViolation;
            }
            return dosErrorOf(error, Direction::Open, name);
        }
        // The holder before may have replaced the file meanwhile: it is
        // looked at anew under the lock.
        places_.erase(name);
        if (handles_.adopt(fd, lock)) return 0;
        ::close(fd);
        return dosError::tooManyOpenFiles;
    }

  private:
    // A file this run made, until it takes its place or goes: found again
    // by its descriptors, never by its name.
    struct NewFile {
        Descriptor dir;     // the directory it was made in
        std::string leaf;   // its name there
        std::string target; // the name there it is to take, if any
        Descriptor fd;      // the file itself, open for reading and writing
        Handle handle = noHandle;
        std::uint64_t length = 0; // what was written, once the handle is closed
    };

    HandleTable<int> handles_;
    NewFileNames names_{static_cast<std::uint32_t>(::getpid()) * 2654435761u ^
                        static_cast<std::uint32_t>(std::time(nullptr))};
    std::map<std::string, Place> places_;
    std::map<std::string, NewFile> newFiles_;

    // The place a name was resolved to, resolved now when it was not yet
    // (or, with `again`, was not there then).
    Place& placeOf(const char* name, bool again) {
        auto found = places_.find(name);
        if (found != places_.end() && !(again && !found->second.exists)) return found->second;
        return places_[name] = resolve(name);
    }

    // 0 when the place can be used, else why not.
    std::uint16_t unusable(const Place& place, const char* name) {
        if (!place.refusal.empty()) return refuse(place.refusal);
        if (place.error) return dosErrorOf(place.error, Direction::Open, name);
        return 0;
    }

    // The standard output or error, when the place is the very file either
    // is written to; -1 otherwise.
    static int streamOf(const Place& place) {
        if (!place.exists) return -1;
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            struct stat st;
            if (::fstat(fd, &st) == 0 && sameInode(st, place.st)) return fd;
        }
        return -1;
    }

    static std::string descriptorRefusal(const char* name) {
        return std::string(name) + " names an open descriptor that is neither the standard " +
               "output nor the standard error; it is not written";
    }

    static void blocking(int fd) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }

    std::uint16_t adopt(int fd, const char* name, Handle& handle) {
        if (fd < 0) return dosErrorOf(errno, Direction::Open, name);
        struct stat st;
        // Opening a directory as a file is refused, as on DOS.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            return dosError::accessDenied;
        }
        if (handles_.adopt(fd, handle)) return 0;
        ::close(fd);
        return dosError::tooManyOpenFiles;
    }

    // A file under a new name in `dir` (shown as `prefix`), never `avoid`,
    // for this process alone: never through a link that someone put in its
    // place, and with the owner, bits and extended attributes of `old`
    // (when given) set on the open file, not on its name, which another
    // user of the directory could swap for a link. Without an old file the
    // umask and the directory's default list decide, as for any new file.
    std::uint16_t createNewFile(int dir, const std::string& prefix, const std::string& avoid,
                                const struct stat* old, int oldFd, mode_t mode,
                                std::string& created, Handle& handle) {
        std::string leaf;
        std::uint16_t e = createUnderNewName(
            names_, "", avoid, leaf, [&](const std::string& name, bool& existed) {
                int fd = ::openat(dir, name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                existed = fd < 0 && errno == EEXIST;
                if (existed) return std::uint16_t{0};
                if (fd < 0) return dosErrorOf(errno, Direction::Open, (prefix + name).c_str());
                std::uint16_t failed = old ? takeOwnerAndMode(fd, *old) : 0;
                if (failed == 0 && oldFd >= 0) copyExtendedAttributes(oldFd, fd);
                if (failed == 0) {
                    NewFile file;
                    file.dir.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
                    file.fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
                    if (file.dir.get() < 0 || file.fd.get() < 0) {
                        failed = dosErrorOf(errno, Direction::Open, (prefix + name).c_str());
                        ::close(fd);
                    } else if ((failed = adopt(fd, name.c_str(), handle)) == 0) {
                        file.leaf = name;
                        file.target = avoid;
                        file.handle = handle;
                        newFiles_[prefix + name] = std::move(file);
                        return std::uint16_t{0};
                    }
                } else {
                    ::close(fd);
                }
                (void)::unlinkat(dir, name.c_str(), 0);
                return failed;
            });
        if (e == 0) created = prefix + leaf;
        return e;
    }

    // Access denied, in the program's own words.
    static std::uint16_t refuse(std::string words) {
        lastFailure = {0, dosError::accessDenied, std::move(words)};
        return dosError::accessDenied;
    }

    // Only a privileged process may give a file away; a group of its own the
    // owner may set. Where neither is allowed the file stays ours and the
    // run goes on, with the old permission bits but not its set-user and
    // set-group bits, which would be ours. The owner goes first, as a change
    // of owner clears the set-user bits.
    static std::uint16_t takeOwnerAndMode(int fd, const struct stat& old) {
        mode_t mode = old.st_mode & 07777;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        if (::fchmod(fd, mode) != 0) return dosErrorOf(errno, Direction::Write);
        return 0;
    }
};

std::uint16_t writeAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return dosErrorOf(errno, Direction::Write);
        if (n == 0) return dosError::shortTextWrite;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The console is the standard error stream, coloured with escape sequences
// when it is a terminal.
class PosixConsole final : public ConsoleDevice {
  public:
    PosixConsole() : colour_(::isatty(STDERR_FILENO) && !noColorAsked()) {}

    // A terminal cannot be asked for its colours, so the attribute found at
    // start stands for "the terminal's own".
    ConsoleAttr consoleAttrAtCursor() override { return initial_; }

    std::uint16_t consoleLine(std::string_view text, ConsoleAttr attr) override {
        std::string line;
        if (colour_) {
            line = attr == initial_ ? "\x1b[0m" : sgrOf(attr);
            coloured_ = attr != initial_;
        }
        line.append(text);
        line.push_back('\n');
        return writeAll(STDERR_FILENO, line);
    }

    bool standardOutputIsUtf8Terminal() override { return standardOutputShowsUtf8(); }
    void consoleClose() override {
        if (coloured_) writeAll(STDERR_FILENO, "\x1b[0m");
        coloured_ = false;
    }

    void consoleBreak() override {
        consoleClose();
        writeAll(STDERR_FILENO, "\n");
    }

    std::string describeError(std::uint16_t error) override { return systemWords(error); }

  private:
    ConsoleAttr initial_{7, 0, false};
    bool colour_ = false;
    bool coloured_ = false;

    static std::string sgrOf(ConsoleAttr attr) {
        int fg = attr.foreground & 15;
        std::string sgr = "\x1b[0;";
        sgr += std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8);
        sgr += ';';
        sgr += std::to_string(40 + (attr.background & 7));
        if (attr.blink) sgr += ";5";
        sgr += 'm';
        return sgr;
    }
};

class PosixClock final : public ClockAndBreak {
  public:
    explicit PosixClock(BreakHandling breaks) : breaks_(breaks) {
        if (breaks == BreakHandling::Noticed) {
            struct sigaction action {};
            action.sa_handler = noteBreak;
            sigemptyset(&action.sa_mask);
            // A request to end (a service stop, a shutdown, a closed
            // terminal) ends the run as Ctrl-C does.
            for (int signal : {SIGINT, SIGTERM, SIGHUP})
                ::sigaction(signal, &action, nullptr);
        }
    }

    CalendarDate today() override {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        return {static_cast<std::uint16_t>(local.tm_year + 1900),
                static_cast<std::uint16_t>(local.tm_mon + 1),
                static_cast<std::uint16_t>(local.tm_mday)};
    }

    bool takeBreak() override {
        int signal = breakSignalled;
        if (signal == 0) return false;
        breakSignalled = 0;
        taken_ = signal;
        return true;
    }

    int exitCodeOfBreak() override { return taken_ == SIGINT ? 255 : 128 + taken_; }

    // The mask the process had is put back after the hold as it was, so
    // that a key it inherited blocked stays blocked.
    void holdBreak(bool hold) override {
        if (breaks_ != BreakHandling::SystemDefault || hold == held_) return;
        held_ = hold;
        if (!hold) {
            ::sigprocmask(SIG_SETMASK, &beforeHold_, nullptr);
            return;
        }
        sigset_t keys;
        sigemptyset(&keys);
        sigaddset(&keys, SIGINT);
        sigaddset(&keys, SIGTERM);
        sigaddset(&keys, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &keys, &beforeHold_);
    }

  private:
    BreakHandling breaks_;
    bool held_ = false;
    sigset_t beforeHold_{};
    int taken_ = SIGINT;
};

} // namespace

System systemPlatform(BreakHandling breaks) {
    return {std::make_unique<PosixFiles>(), std::make_unique<PosixConsole>(),
            std::make_unique<PosixClock>(breaks)};
}

std::string runningProgramPath(const char* invokedAs) {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof path)
        return std::string(path, static_cast<std::size_t>(n));
    // No /proc: the file that the shell ran for that name.
    std::string name = invokedAs ? invokedAs : "";
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* search = std::getenv("PATH");
    std::string dirs = search ? search : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace tally
