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
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // Non-blocking, so that a named pipe without a writer cannot hold the
        // open (or a read) up for ever; on regular files it changes nothing.
        return adopt(::open(name, flags | O_CLOEXEC | O_NONBLOCK), name, handle);
    }

    // The name of an open descriptor is that descriptor, written where it
    // stands: opening it anew would empty the file behind it.
    std::uint16_t create(const char* name, Handle& handle) override {
        handle = noHandle;
        Behind behind = fileBehind(name);
        if (!behind.refusal.empty()) return refuse(behind.refusal);
        if (behind.descriptor >= 0)
            return adopt(::fcntl(behind.descriptor, F_DUPFD_CLOEXEC, 0), name, handle);
        return adopt(::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), name, handle);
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
        if (!handles_.release(handle, fd)) return dosError::invalidHandle;
        return ::close(fd) == 0 || errno == EINTR ? 0 : dosErrorOf(errno, Direction::Write);
    }

    ReadAhead* readAheadOf(Handle handle) override { return handles_.readAheadOf(handle); }

    bool isDevice(Handle handle) override {
        auto* slot = handles_.find(handle);
        struct stat st;
        return slot && ::fstat(slot->native, &st) == 0 && S_ISCHR(st.st_mode);
    }

    std::uint16_t remove(const char* name) override {
        return ::unlink(name) == 0 ? 0 : dosErrorOf(errno, Direction::Write, name);
    }

    bool sameFile(const char* a, const char* b) override {
        struct stat sa, sb;
        return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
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
        Behind behind = fileBehind(name);
        if (!behind.refusal.empty()) {
            refuse(behind.refusal);
            return FileKind::Refused;
        }
        if (behind.descriptor >= 0) return FileKind::Other;
        struct stat st;
        if (::stat(behind.path.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Other;
        if (S_ISREG(st.st_mode)) return st.st_nlink > 1 ? FileKind::Linked : FileKind::Regular;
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
        Behind behind = fileBehind(target);
        if (!behind.refusal.empty()) return refuse(behind.refusal);
        const std::string& real = behind.path;
        if (behind.descriptor >= 0) return dosError::accessDenied;
        if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
            return dosErrorOf(errno, Direction::Open, real.c_str());
        struct stat old;
        bool replacing = ::stat(real.c_str(), &old) == 0;
        auto slash = real.rfind('/');
        std::string directory = slash == std::string::npos ? "" : real.substr(0, slash + 1);
        return createNewFile(directory, real, replacing ? &old : nullptr, created, handle);
    }

    std::uint16_t createTemporary(std::string& created, Handle& handle) override {
        handle = noHandle;
        created.clear();
        const char* tmp = std::getenv("TMPDIR");
        std::string directory = tmp && *tmp ? tmp : "/tmp";
        if (directory.back() != '/') directory += '/';
        return createNewFile(directory, "", nullptr, created, handle);
    }

    std::uint16_t flush(Handle handle) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        if (::fsync(slot->native) == 0 || errno == EINVAL || errno == EROFS) return 0;
        return dosErrorOf(errno, Direction::Write);
    }

    std::uint16_t replace(const char* from, const char* target) override {
        Behind behind = fileBehind(target);
        if (!behind.refusal.empty()) return refuse(behind.refusal);
        if (behind.descriptor >= 0) return dosError::accessDenied;
        const std::string& real = behind.path;
        // In a directory that others may write, the new file could have been
        // swapped for a link meanwhile; that is never put in the report's place.
        struct stat made;
        if (::lstat(from, &made) != 0) return dosErrorOf(errno, Direction::Write, from);
        if (!S_ISREG(made.st_mode))
            return refuse(std::string(from) + " is no longer the file that was written");
        if (::rename(from, real.c_str()) != 0)
            return dosErrorOf(errno, Direction::Write, real.c_str());
        // The rename is only lasting once the directory has reached the disk.
        std::string directory = parentOf(real.c_str());
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::fsync(fd);
            ::close(fd);
        }
        return 0;
    }

    std::uint16_t openInPlace(const char* target, Handle& handle) override {
        handle = noHandle;
        Behind behind = fileBehind(target);
        if (!behind.refusal.empty()) return refuse(behind.refusal);
        if (behind.descriptor >= 0) return dosError::accessDenied;
        // Read access too, where it is allowed, for the system's way of
        // reserving room on file systems that cannot do it themselves.
        int fd = ::open(behind.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EACCES)
            fd = ::open(behind.path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        return adopt(fd, behind.path.c_str(), handle);
    }

    std::uint16_t reserve(Handle handle, std::uint32_t size) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        if (size == 0) return 0;
        int e;
        do
            e = ::posix_fallocate(slot->native, 0, static_cast<off_t>(size));
        while (e == EINTR);
        if (e == 0 || e == EINVAL || e == EOPNOTSUPP || e == ENOSYS || e == EBADF) return 0;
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
    std::string currentDirectory() override {
        char path[4096];
        return ::getcwd(path, sizeof path) ? std::string(path) : std::string(".");
    }

    // --- The setup program's calls ---
    std::uint16_t fileInfo(const char* name, FileInfo& info) override {
        info = {};
        struct stat st;
        if (::stat(name, &st) != 0) return dosErrorOf(errno, Direction::Open, name);
        info.type = S_ISREG(st.st_mode)   ? FileInfo::Type::Regular
                    : S_ISDIR(st.st_mode) ? FileInfo::Type::Directory
                                          : FileInfo::Type::Other;
        info.size = static_cast<std::uint64_t>(st.st_size);
        info.links = static_cast<std::uint32_t>(st.st_nlink);
        return 0;
    }

    // The lock is held on the directory of the real file, which no replace
    // takes away, so that a run that creates the file waits as well; flock,
    // not fcntl, so that closing some other descriptor does not end it.
    std::uint16_t lockFile(const char* name, Handle& lock) override {
        lock = noHandle;
        std::string real = fileBehind(name).path;
        auto slash = real.rfind('/');
        std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : real.substr(0, slash);
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return dosErrorOf(errno, Direction::Open, real.c_str());
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            auto e = dosErrorOf(errno, Direction::Open, name);
            ::close(fd);
            return e;
        }
        if (handles_.adopt(fd, lock)) return 0;
        ::close(fd);
        return dosError::tooManyOpenFiles;
    }

  private:
    HandleTable<int> handles_;
    NewFileNames names_{static_cast<std::uint32_t>(::getpid()) * 2654435761u ^
                        static_cast<std::uint32_t>(std::time(nullptr))};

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

    // A file under a new name in `directory`, never `avoid`, for this process
    // alone: never through a link that someone put in its place, and with
    // the owner and bits of `old` (when given) set on the open file, not on
    // its name, which another user of the directory could swap for a link.
    std::uint16_t createNewFile(const std::string& directory, const std::string& avoid,
                                const struct stat* old, std::string& created, Handle& handle) {
        return createUnderNewName(
            names_, directory, avoid, created, [&](const std::string& name, bool& existed) {
                int fd =
                    ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                existed = fd < 0 && errno == EEXIST;
                if (existed) return std::uint16_t{0};
                std::uint16_t e = fd >= 0 && old ? takeOwnerAndMode(fd, *old) : 0;
                if (e) ::close(fd);
                if (e == 0) e = adopt(fd, name.c_str(), handle);
                if (e && fd >= 0) ::unlink(name.c_str());
                return e;
            });
    }

    // Access denied, in the program's own words.
    static std::uint16_t refuse(std::string words) {
        lastFailure = {0, dosError::accessDenied, std::move(words)};
        return dosError::accessDenied;
    }

    // Only a privileged process may give a file away; a group of its own the
    // owner may set. Where neither is allowed the file stays ours. The owner
    // goes first, as a change of owner clears the set-user bits.
    static std::uint16_t takeOwnerAndMode(int fd, const struct stat& old) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0) return dosErrorOf(errno, Direction::Write);
        return 0;
    }

    // The descriptor that a name such as /dev/stdout or /proc/self/fd/3
    // stands for; -1 for any other name.
    static int descriptorNamed(const std::string& path) {
        if (path == "/dev/stdin") return STDIN_FILENO;
        if (path == "/dev/stdout") return STDOUT_FILENO;
        if (path == "/dev/stderr") return STDERR_FILENO;
        for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
            std::size_t n = std::strlen(prefix);
            if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 6)
                continue;
            if (path.find_first_not_of("0123456789", n) != std::string::npos) continue;
            return std::atoi(path.c_str() + n);
        }
        return -1;
    }

    // Where the symbolic link `path` may not be followed: in a directory
    // that others may write, only a link of this user or of the directory's
    // owner is, as the kernel has it for sticky directories; any other could
    // have been put there to turn this program's writes onto a file of
    // someone's choosing. Empty when it may be followed.
    static std::string linkRefusal(const std::string& path, const struct stat& link) {
        struct stat dir;
        if (::stat(parentOf(path.c_str()).c_str(), &dir) != 0) return {};
        if ((dir.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
        if (link.st_uid == ::geteuid() || link.st_uid == dir.st_uid) return {};
        return path + " is a symbolic link of user " + std::to_string(link.st_uid) +
               " in a directory that others may write; it is not followed";
    }

    struct Behind {
        std::string path;    // the file, its links followed
        int descriptor = -1; // the open descriptor it names, if any
        std::string refusal; // why it may not be followed, if so
    };

    // The file that a name leads to: symbolic links followed one by one, so
    // that a link to a file not yet there names where it is to be.
    static Behind fileBehind(const char* name) {
        Behind behind{name, -1, {}};
        std::string& path = behind.path;
        for (int depth = 0; depth < 40; ++depth) {
            if ((behind.descriptor = descriptorNamed(path)) >= 0) break;
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
            behind.refusal = linkRefusal(path, st);
            if (!behind.refusal.empty()) break;
            char link[4096];
            ssize_t n = ::readlink(path.c_str(), link, sizeof link);
            if (n <= 0 || static_cast<std::size_t>(n) == sizeof link) break;
            std::string next(link, static_cast<std::size_t>(n));
            auto slash = path.rfind('/');
            if (next[0] != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
            path = next;
        }
        return behind;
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
