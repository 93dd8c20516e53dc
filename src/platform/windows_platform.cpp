// The platform on Windows. Windows keeps the DOS sharing modes and the DOS
// error numbers for files, so the open-mode byte maps onto CreateFile's access
// and sharing flags, and most error numbers pass through as they come.
#include "platform/dos_error_words.h"
#include "platform/handle_table.h"
#include "platform/letter_case.h"
#include "platform/new_file.h"
#include "platform/no_color.h"
#include "platform/platform.h"
#include "platform/text_encoding.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace tally {

namespace {

std::atomic<bool> breakSignalled{false};

// Runs on a thread of the system's; the run notices the flag at its next
// console line. Closing the window or logging off keeps the default handling.
BOOL WINAPI noteBreak(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        breakSignalled = true;
        return TRUE;
    }
    return FALSE;
}

enum class Direction { Read, Write };

// A Windows error in DOS terms. The numbers up to 88 are DOS's own and mean
// the same; the device failures among them become critical errors, 150 plus
// the critical-error code, which DOS numbers from "write protected" (19) on.
std::uint16_t dosErrorOf(DWORD error, Direction direction) {
    switch (error) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
        return dosError::shortTextWrite;
    case ERROR_WRONG_DISK: // critical code 15, invalid disk change
        return 150 + 15;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return dosError::pathNotFound;
    case ERROR_NEGATIVE_SEEK:
        return ERROR_NEGATIVE_SEEK;
    case ERROR_DELETE_PENDING:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
        return dosError::accessDenied;
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
        return dosError::driveNotReady;
    case ERROR_UNRECOGNIZED_MEDIA: // critical code 7, unknown media
        return 150 + 7;
    case ERROR_IO_DEVICE:
        return direction == Direction::Write ? dosError::writeFault : dosError::readFault;
    default:
        break;
    }
    if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE)
        return static_cast<std::uint16_t>(150 + (error - ERROR_WRITE_PROTECT));
    // Above 88 the numbers are Windows' own and would clash with the
    // program's (100 and up), so they count as a failure DOS could not name.
    if (error >= 1 && error <= 88) return static_cast<std::uint16_t>(error);
    return dosError::generalFailure;
}

// The system's error behind the last DOS number made of one, for its words.
struct SystemFailure {
    DWORD error = 0;
    std::uint16_t dos = 0;
} lastFailure;

std::uint16_t lastDosError(Direction direction) {
    DWORD error = ::GetLastError();
    std::uint16_t dos = dosErrorOf(error, direction);
    lastFailure = {error, dos};
    return dos;
}

bool usable(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// A ':' anywhere but after a drive letter names a stream of a file on NTFS
// ("CALLERS.LOG:x" is a stream of the log), never a file of its own: such a
// name is refused as Windows refuses a name it cannot read.
bool namesAStream(const char* name) {
    std::string_view path(name);
    std::size_t drive = path.rfind(R"(\\?\)", 0) == 0 || path.rfind(R"(\\.\)", 0) == 0 ? 4 : 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        bool afterDrive = i == drive + 1 && std::isalpha(static_cast<unsigned char>(path[drive]));
        if (path[i] == ':' && !afterDrive) return true;
    }
    return false;
}

std::uint16_t refuseName() {
    ::SetLastError(ERROR_INVALID_NAME);
    return lastDosError(Direction::Read);
}

// Another program's momentary open of a file (a virus scanner, an indexer, a
// second tally looking at its reports) makes Windows refuse to replace it;
// such refusals are tried again for up to 2 s in all, however long each
// attempt itself waits.
constexpr DWORD retryPause = 10; // ms

class TwoSeconds {
  public:
    TwoSeconds() : end_(::GetTickCount64() + 2000) {}
    DWORD left() const {
        const ULONGLONG now = ::GetTickCount64();
        return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
    }
    // Pauses before the next attempt; false once the time is up.
    bool pause() const {
        const DWORD rest = left();
        if (rest == 0) return false;
        ::Sleep(std::min(retryPause, rest));
        return true;
    }

  private:
    ULONGLONG end_;
};

bool refusedForNow(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

// The system's words for the last failure, when it made the DOS number
// asked about; the files and the console share them.
std::string systemWords(std::uint16_t error) {
    SystemFailure failure = lastFailure;
    lastFailure = {};
    char text[512];
    DWORD n = 0;
    if (failure.error != 0 && failure.dos == error)
        n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             failure.error, 0, text, sizeof text, nullptr);
    // The system's sentences end in a full stop and a line end.
    while (n > 0 &&
           (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        --n;
    return n > 0 ? std::string(text, n) : dosErrorWords(error);
}

// Two runs in one directory replace their reports in turn: a mutex of the
// session named after the directory is held for each attempt at a replace,
// so that the other run's replace waits for it (within its 2 s) instead of
// meeting it; it is let go between attempts, so that two runs that wait
// for a reader wait side by side.
class DirectoryTurn {
  public:
    DirectoryTurn(const std::string& file, DWORD wait) {
        char full[MAX_PATH + 8];
        DWORD n = ::GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
        std::string directory = n > 0 && n < sizeof full ? std::string(full, n) : file;
        directory.erase(std::min(directory.size(), directory.find_last_of("\\/") + 1));
        // A mutex's name may hold no '\' after its namespace, and its case counts.
        std::string name = "Local\\tally-turn-";
        for (char c : directory)
            name +=
                c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        mutex_ = ::CreateMutexA(nullptr, FALSE, name.c_str());
        if (mutex_) {
            DWORD waited = ::WaitForSingleObject(mutex_, wait);
            held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
    }
    ~DirectoryTurn() {
        if (held_) ::ReleaseMutex(mutex_);
        if (mutex_) ::CloseHandle(mutex_);
    }
    DirectoryTurn(const DirectoryTurn&) = delete;
    DirectoryTurn& operator=(const DirectoryTurn&) = delete;

  private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};

class WindowsFiles final : public Files {
  public:
    WindowsFiles() {
        handles_.setStandard(standardInput, ::GetStdHandle(STD_INPUT_HANDLE));
        handles_.setStandard(standardOutput, ::GetStdHandle(STD_OUTPUT_HANDLE));
    }

    ~WindowsFiles() override {
        handles_.forEachFile([](HANDLE file) { ::CloseHandle(file); });
    }

    std::uint16_t open(const char* name, std::uint8_t openMode, Handle& handle) override {
        handle = noHandle;
        static constexpr DWORD accessOf[] = {GENERIC_READ, GENERIC_WRITE,
                                             GENERIC_READ | GENERIC_WRITE};
        // The sharing mode says what other opens may do while this one lasts:
        // compatibility, deny all, deny write, deny read, deny none. The
        // compatibility mode has no Windows counterpart; the nearest is deny
        // write: as on DOS, other programs may read beside it, and a read open
        // in it is refused while another program has the file open for
        // writing, whether or not that program shares it.
        static constexpr DWORD shareOf[] = {FILE_SHARE_READ, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE};
        unsigned access = openMode & 7, sharing = (openMode >> 4) & 7;
        if (access >= std::size(accessOf) || sharing >= std::size(shareOf))
            return 12; // invalid access code
        if (namesAStream(name)) return refuseName();
        // A read that denies nothing also lets the BBS rename or delete the
        // file meanwhile, as its nightly rotation of the log does.
        DWORD share = shareOf[sharing];
        if (access == 0 && sharing == 4) share |= FILE_SHARE_DELETE;
        return adopt(::CreateFileA(name, accessOf[access], share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr),
                     handle);
    }

    // A created file is open in the compatibility mode, as on DOS.
    std::uint16_t create(const char* name, Handle& handle) override {
        handle = noHandle;
        if (namesAStream(name)) return refuseName();
        return adopt(::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                     handle);
    }

    std::uint16_t read(Handle handle, void* buffer, std::uint16_t count,
                       std::uint16_t& got) override {
        return handles_.read(
            handle, buffer, count, got,
            [](HANDLE file, char* block, std::size_t size, std::size_t& filled) {
                DWORD n = 0;
                if (!::ReadFile(file, block, static_cast<DWORD>(size), &n, nullptr)) {
                    // A pipe whose writer has gone is at its
                    // end, not broken.
                    if (::GetLastError() != ERROR_BROKEN_PIPE) return lastDosError(Direction::Read);
                    n = 0;
                }
                filled = n;
                return std::uint16_t{0};
            });
    }

    std::uint16_t write(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& written) override {
        auto back = [](HANDLE file, std::int64_t distance) {
            LARGE_INTEGER by;
            by.QuadPart = distance;
            return ::SetFilePointerEx(file, by, nullptr, FILE_CURRENT)
                       ? std::uint16_t{0}
                       : lastDosError(Direction::Write);
        };
        auto put = [](HANDLE file, const char* bytes, std::size_t size, std::size_t& done) {
            DWORD n = 0;
            if (!::WriteFile(file, bytes, static_cast<DWORD>(size), &n, nullptr))
                return lastDosError(Direction::Write);
            done = n;
            return std::uint16_t{0};
        };
        return handles_.write(handle, buffer, count, written, back, put);
    }

    std::uint16_t seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& position) override {
        auto move = [](HANDLE file, std::int64_t offset, SeekOrigin from, std::uint64_t& at) {
            DWORD method = from == SeekOrigin::Current ? FILE_CURRENT
                           : from == SeekOrigin::End   ? FILE_END
                                                       : FILE_BEGIN;
            LARGE_INTEGER by, moved;
            by.QuadPart = offset;
            if (!::SetFilePointerEx(file, by, &moved, method)) return lastDosError(Direction::Read);
            at = static_cast<std::uint64_t>(moved.QuadPart);
            return std::uint16_t{0};
        };
        return handles_.seek(handle, distance, origin, position, move);
    }

    std::uint16_t close(Handle handle) override {
        HANDLE file = INVALID_HANDLE_VALUE;
        if (!handles_.release(handle, file)) return dosError::invalidHandle;
        return ::CloseHandle(file) ? 0 : lastDosError(Direction::Write);
    }

    ReadAhead* readAheadOf(Handle handle) override { return handles_.readAheadOf(handle); }

    bool isDevice(Handle handle) override {
        auto* slot = handles_.find(handle);
        return slot && ::GetFileType(slot->native) == FILE_TYPE_CHAR;
    }

    std::uint16_t remove(const char* name) override {
        return ::DeleteFileA(name) ? 0 : lastDosError(Direction::Write);
    }

    // Volume and file index identify a file whatever name or link leads to it.
    bool sameFile(const char* a, const char* b) override {
        BY_HANDLE_FILE_INFORMATION ia, ib;
        return identify(a, ia) && identify(b, ib) &&
               ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
               ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    }

    // Names ignore letter case on Windows, so the exact name is found unless
    // the directory is one of those made to tell cases apart.
    std::string matchLetterCase(std::string_view name) override {
        std::string exact(name);
        if (exact.empty() || ::GetFileAttributesA(exact.c_str()) != INVALID_FILE_ATTRIBUTES)
            return exact;
        auto cut = exact.find_last_of("\\/:");
        std::string prefix = cut == std::string::npos ? "" : exact.substr(0, cut + 1);
        std::string leaf = exact.substr(prefix.size());
        WIN32_FIND_DATAA entry;
        HANDLE search = ::FindFirstFileA((prefix + "*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return exact;
        LetterCaseMatch match(leaf);
        do
            match.consider(entry.cFileName);
        while (::FindNextFileA(search, &entry));
        ::FindClose(search);
        return match.found() ? prefix + match.best() : exact;
    }

    std::string systemName(std::string_view given) override {
        std::string name(given);
        if (name.empty() || name.rfind(R"(\\?\)", 0) == 0) return name; // read as it stands
        if (std::string device = deviceOf(name.c_str()); !device.empty()) return R"(\\.\)" + device;
        std::string rest = name;
        if (rest.rfind(R"(\\.\)", 0) == 0) {
            rest.erase(0, 4);
            if (rest.size() < 2 || rest[1] != ':') return name;
        }
        char full[2 * MAX_PATH];
        DWORD n = ::GetFullPathNameA(rest.c_str(), sizeof full, full, nullptr);
        if (n == 0 || n >= sizeof full) return name;
        std::string path(full, n);
        const std::size_t leaf = path.find_last_of("\\/") + 1;
        while (path.size() > leaf && (path.back() == '.' || path.back() == ' '))
            path.pop_back();
        if (path.rfind(R"(\\)", 0) == 0) return R"(\\?\UNC\)" + path.substr(2);
        return R"(\\?\)" + path;
    }

    // A delete open is refused while any other open denies deleting, as
    // that open keeps the file from being replaced.
    bool heldOpen(const char* name) override {
        HANDLE file =
            ::CreateFileA(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return false;
        }
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }

    // Any Windows has the sharing modes that DOS has from version 3 on.
    std::uint8_t dosMajorVersion() override { return 5; }

    // --- Replacing a file whole.

    FileKind fileKind(const char* name) override {
        if (namesADevice(name) || namesAStream(name)) return FileKind::Other;
        HANDLE file = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? FileKind::Missing
                       : FileKind::Other;
        }
        BY_HANDLE_FILE_INFORMATION info;
        bool regular = ::GetFileType(file) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(file, &info) &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        ::CloseHandle(file);
        return regular ? FileKind::Regular : FileKind::Other;
    }

    std::uint16_t createBeside(const char* target, std::string& created, Handle& handle) override {
        handle = noHandle;
        created.clear();
        if (namesAStream(target)) return refuseName();
        std::string real = fileBehind(target);
        DWORD attributes = ::GetFileAttributesA(real.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return dosError::accessDenied;
        auto cut = real.find_last_of("\\/:");
        std::string directory = cut == std::string::npos ? "" : real.substr(0, cut + 1);
        return createNewFile(directory, real, created, handle);
    }

    std::uint16_t createTemporary(std::string& created, Handle& handle) override {
        handle = noHandle;
        created.clear();
        char path[MAX_PATH + 1];
        DWORD n = ::GetTempPathA(sizeof path, path);
        if (n == 0 || n > MAX_PATH) return lastDosError(Direction::Write);
        return createNewFile(std::string(path, n), "", created, handle);
    }

    // Other writers are kept out meanwhile; another run writing the report
    // over holds it only for a moment and is waited for, up to 2 s, so that
    // two runs in one site take turns.
    std::uint16_t openInPlace(const char* target, Handle& handle) override {
        handle = noHandle;
        if (namesAStream(target)) return refuseName();
        std::string real = fileBehind(target);
        TwoSeconds wait;
        for (;;) {
            HANDLE file = ::CreateFileA(real.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            const DWORD refused = ::GetLastError();
            if (file != INVALID_HANDLE_VALUE || refused != ERROR_SHARING_VIOLATION ||
                !wait.pause()) {
                ::SetLastError(refused);
                return adopt(file, handle);
            }
        }
    }

    std::uint16_t truncate(Handle handle) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        return ::SetEndOfFile(slot->native) ? 0 : lastDosError(Direction::Write);
    }

    std::uint16_t flush(Handle handle) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        if (::GetFileType(slot->native) != FILE_TYPE_DISK) return 0;
        return ::FlushFileBuffers(slot->native) ? 0 : lastDosError(Direction::Write);
    }

    // Windows keeps no owner bits in the attributes; the new file takes the
    // access rules of its directory, as any new file there does.
    std::uint16_t replace(const char* from, const char* target) override {
        std::string real = fileBehind(target);
        DWORD old = ::GetFileAttributesA(real.c_str());
        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (old != INVALID_FILE_ATTRIBUTES && (old & kept) != 0 &&
            !::SetFileAttributesA(from, old & kept))
            return lastDosError(Direction::Write);
        TwoSeconds wait;
        for (;;) {
            DWORD error = 0;
            {
                DirectoryTurn turn(real, wait.left());
                if (::MoveFileExA(from, real.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                    return 0;
                error = ::GetLastError();
            }
            if (!refusedForNow(error) || !wait.pause()) {
                ::SetLastError(error);
                return lastDosError(Direction::Write);
            }
        }
    }

    // The allocation grows without the file's length: what a reader sees
    // stays as it was until the writes come. Where the system cannot grow
    // the allocation alone (wine), zeros are written after the old end, and
    // on a full disk the file is cut back to its old length.
    std::uint16_t reserve(Handle handle, std::uint32_t length) override {
        auto* slot = handles_.find(handle);
        if (!slot) return dosError::invalidHandle;
        HANDLE file = slot->native;
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(file, &size)) return lastDosError(Direction::Write);
        if (size.QuadPart >= length) return 0;
        FILE_ALLOCATION_INFO room;
        room.AllocationSize.QuadPart = length;
        if (::SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room)) return 0;
        DWORD refused = ::GetLastError();
        if (refused != ERROR_CALL_NOT_IMPLEMENTED && refused != ERROR_NOT_SUPPORTED &&
            refused != ERROR_INVALID_PARAMETER)
            return lastDosError(Direction::Write);
        LARGE_INTEGER at, none;
        none.QuadPart = 0;
        if (!::SetFilePointerEx(file, none, &at, FILE_CURRENT) ||
            !::SetFilePointerEx(file, size, nullptr, FILE_BEGIN))
            return lastDosError(Direction::Write);
        static const char zeros[4096] = {};
        std::uint16_t error = 0;
        for (auto left = std::uint64_t(length) - std::uint64_t(size.QuadPart);
             left > 0 && !error;) {
            DWORD n = 0, want = static_cast<DWORD>(std::min<std::uint64_t>(left, sizeof zeros));
            if (!::WriteFile(file, zeros, want, &n, nullptr))
                error = lastDosError(Direction::Write);
            else if (n == 0)
                error = dosError::shortTextWrite;
            left -= n;
        }
        if (error) {
            ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
            ::SetEndOfFile(file);
        }
        ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
        return error;
    }

    std::string describeError(std::uint16_t error) override {
        if (error == ERROR_LOCK_VIOLATION && !lockWords_.empty())
            return std::exchange(lockWords_, {});
        return systemWords(error);
    }

    std::string currentDirectory() override {
        char path[MAX_PATH];
        DWORD n = ::GetCurrentDirectoryA(MAX_PATH, path);
        return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string(".");
    }

    // --- The setup program's calls ---
    std::uint16_t fileInfo(const char* name, FileInfo& info) override {
        info = {};
        if (namesAStream(name)) return refuseName();
        // Opening follows symbolic links; no access is asked for, so any file
        // can be looked at, and backup semantics let a directory be opened.
        HANDLE file = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return lastDosError(Direction::Read);
        BY_HANDLE_FILE_INFORMATION known;
        bool ok = ::GetFileInformationByHandle(file, &known) != 0;
        DWORD kind = ::GetFileType(file);
        std::uint16_t e = ok ? 0 : lastDosError(Direction::Read);
        ::CloseHandle(file);
        if (e) return e;
        if (known.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            info.type = FileInfo::Type::Directory;
        else if (kind == FILE_TYPE_DISK)
            info.type = FileInfo::Type::Regular;
        info.size = (std::uint64_t(known.nFileSizeHigh) << 32) | known.nFileSizeLow;
        info.links = known.nNumberOfLinks;
        return 0;
    }

    // A file open here cannot be replaced, so the lock is held on a file of
    // its own beside the real one (there or not yet), which goes with the
    // last handle on it. While it is going, it cannot be opened again: a new
    // lock waits until it is gone, for up to 2 s; what is still in the way
    // then (a directory or a read-only file of that name) is told.
    std::uint16_t lockFile(const char* name, Handle& lock) override {
        lock = noHandle;
        std::string lockName = fileBehind(name) + ".LCK";
        TwoSeconds wait;
        for (;;) {
            HANDLE file = ::CreateFileA(lockName.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                bool going = ::GetLastError() == ERROR_ACCESS_DENIED &&
                             ::GetFileAttributesA(lockName.c_str()) != INVALID_FILE_ATTRIBUTES;
                if (!going) return lastDosError(Direction::Read);
                if (!wait.pause()) return lockInTheWay(lockName);
                continue;
            }
            if (auto e = adopt(file, lock)) return e;
            OVERLAPPED at{};
            if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return 0;
            auto e = lastDosError(Direction::Read);
            close(lock);
            return e;
        }
    }

  private:
    HandleTable<HANDLE> handles_;
    NewFileNames names_{static_cast<std::uint32_t>(::GetCurrentProcessId()) * 2654435761u ^
                        static_cast<std::uint32_t>(::GetTickCount())};
    // What keeps the setup program's lock from being taken, for its message.
    std::string lockWords_;

    std::uint16_t lockInTheWay(const std::string& lockName) {
        DWORD attributes = ::GetFileAttributesA(lockName.c_str());
        lockWords_ = lockName + ", the lock beside it, ";
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            lockWords_ += "is a directory; remove it";
        else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            lockWords_ += "is a read-only file left behind; remove it";
        else
            lockWords_ += "has been in use by another program for 2 s";
        return ERROR_LOCK_VIOLATION;
    }

    std::uint16_t adopt(HANDLE file, Handle& handle) {
        // A directory cannot be opened as a file without backup semantics,
        // so Windows itself refuses it with "access denied", as DOS does.
        if (file == INVALID_HANDLE_VALUE) return lastDosError(Direction::Read);
        if (handles_.adopt(file, handle)) return 0;
        ::CloseHandle(file);
        return dosError::tooManyOpenFiles;
    }

    // CON, NUL, COM1 and the like name devices in any directory and with any
    // extension, whether or not the device can be opened.
    static bool namesADevice(const char* name) { return !deviceOf(name).empty(); }

    // The device that a name leads to, in capitals; empty for none.
    static std::string deviceOf(const char* name) {
        std::string leaf(name);
        auto cut = leaf.find_last_of("\\/:");
        if (cut != std::string::npos) leaf.erase(0, cut + 1);
        leaf = leaf.substr(0, leaf.find('.'));
        while (!leaf.empty() && leaf.back() == ' ')
            leaf.pop_back();
        for (char& c : leaf)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
        for (const char* device : devices) {
            if (leaf == device) return leaf;
        }
        bool numbered = leaf.size() == 4 &&
                        (leaf.rfind("COM", 0) == 0 || leaf.rfind("LPT", 0) == 0) &&
                        leaf[3] >= '1' && leaf[3] <= '9';
        return numbered ? leaf : std::string();
    }

    // The file that a name leads to, links followed; the name itself when
    // there is no such file yet.
    static std::string fileBehind(const char* name) {
        HANDLE file = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return name;
        char path[MAX_PATH + 8];
        DWORD n = ::GetFinalPathNameByHandleA(file, path, sizeof path, FILE_NAME_NORMALIZED);
        ::CloseHandle(file);
        if (n == 0 || n >= sizeof path) return name;
        std::string real(path, n);
        if (real.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + real.substr(8);
        if (real.rfind("\\\\?\\", 0) == 0) return real.substr(4);
        return real;
    }

    std::uint16_t createNewFile(const std::string& directory, const std::string& avoid,
                                std::string& created, Handle& handle) {
        return createUnderNewName(
            names_, directory, avoid, created, [&](const std::string& name, bool& existed) {
                HANDLE file =
                    ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                existed =
                    file == INVALID_HANDLE_VALUE && (::GetLastError() == ERROR_FILE_EXISTS ||
                                                     ::GetLastError() == ERROR_ALREADY_EXISTS);
                if (existed) return std::uint16_t{0};
                std::uint16_t e = adopt(file, handle);
                if (e && file != INVALID_HANDLE_VALUE) ::DeleteFileA(name.c_str());
                return e;
            });
    }

    static bool identify(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE file = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        bool known = ::GetFileInformationByHandle(file, &info) != 0;
        ::CloseHandle(file);
        return known;
    }
};

// The console is the standard error stream: a console window, or a file or
// pipe that the lines go to as plain text.
class WindowsConsole final : public ConsoleDevice {
  public:
    WindowsConsole() {
        console_ = ::GetStdHandle(STD_ERROR_HANDLE);
        DWORD consoleMode = 0;
        screen_ = usable(console_) && ::GetConsoleMode(console_, &consoleMode);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (screen_ && ::GetConsoleScreenBufferInfo(console_, &info)) {
            // The console's current attribute is what the next character at
            // the cursor is written in. Its top bit, a bright background on a
            // Windows console, is the blink bit of a PC screen.
            original_ = current_ = info.wAttributes;
            initial_.foreground = static_cast<std::uint8_t>(info.wAttributes & 15);
            initial_.background = static_cast<std::uint8_t>((info.wAttributes >> 4) & 7);
            initial_.blink = false;
            colour_ = !noColorAsked();
        }
    }

    ConsoleAttr consoleAttrAtCursor() override { return initial_; }

    // On a console window the lines take their colours; written anywhere
    // else, such as a log file of the nightly batch, they are plain text. The
    // line end is CR LF either way, as everywhere on Windows.
    std::uint16_t consoleLine(std::string_view text, ConsoleAttr attr) override {
        if (!usable(console_)) return 0; // started without standard error: lines go nowhere
        if (colour_) {
            WORD wanted = attr == initial_ ? original_ : attributeOf(attr);
            if (wanted != current_ && ::SetConsoleTextAttribute(console_, wanted))
                current_ = wanted;
        }
        std::string line(text);
        line.append("\r\n");
        return writeConsole(line);
    }

    bool standardOutputIsUtf8Terminal() override { return standardOutputShowsUtf8(); }
    void consoleClose() override {
        if (colour_ && current_ != original_ && ::SetConsoleTextAttribute(console_, original_))
            current_ = original_;
    }

    // The ^C itself is shown by the shell or terminal that the key was pressed in.
    void consoleBreak() override {
        consoleClose();
        if (usable(console_)) writeConsole("\r\n");
    }

    std::string describeError(std::uint16_t error) override { return systemWords(error); }

  private:
    HANDLE console_ = nullptr;
    bool screen_ = false;
    bool colour_ = false;
    WORD original_ = 7;
    WORD current_ = 7;
    ConsoleAttr initial_{7, 0, false};

    static WORD attributeOf(ConsoleAttr attr) {
        return static_cast<WORD>((attr.foreground & 15) | ((attr.background & 7) << 4) |
                                 (attr.blink ? BACKGROUND_INTENSITY : 0));
    }

    std::uint16_t writeConsole(std::string_view text) {
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD n = 0;
            DWORD want = static_cast<DWORD>(text.size() - done);
            BOOL ok = screen_ ? ::WriteConsoleA(console_, text.data() + done, want, &n, nullptr)
                              : ::WriteFile(console_, text.data() + done, want, &n, nullptr);
            if (!ok) return lastDosError(Direction::Write);
            if (n == 0) return dosError::shortTextWrite;
            done += n;
        }
        return 0;
    }
};

class WindowsClock final : public ClockAndBreak {
  public:
    explicit WindowsClock(BreakHandling breaks) : breaks_(breaks) {
        if (breaks == BreakHandling::Noticed) ::SetConsoleCtrlHandler(noteBreak, TRUE);
    }

    CalendarDate today() override {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        return {now.wYear, now.wMonth, now.wDay};
    }

    bool takeBreak() override { return breakSignalled.exchange(false); }

    void holdBreak(bool hold) override {
        if (breaks_ != BreakHandling::SystemDefault) return;
        if (hold) {
            ::SetConsoleCtrlHandler(noteBreak, TRUE);
            return;
        }
        ::SetConsoleCtrlHandler(noteBreak, FALSE);
        // The break that was held off now ends the process, as it would have.
        if (breakSignalled) ::ExitProcess(STATUS_CONTROL_C_EXIT);
    }

  private:
    BreakHandling breaks_;
};

} // namespace

System systemPlatform(BreakHandling breaks) {
    return {std::make_unique<WindowsFiles>(), std::make_unique<WindowsConsole>(),
            std::make_unique<WindowsClock>(breaks)};
}

std::string runningProgramPath(const char*) {
    char path[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

} // namespace tally
