// The files of the operating system, as the program sees them: 16-bit
// handles, the DOS open-mode byte, DOS error numbers (0 is success).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

using Handle = std::uint16_t;
constexpr Handle noHandle = 0xFFFF;
constexpr Handle standardInput = 0;
constexpr Handle standardOutput = 1;

struct ReadAhead;

enum class SeekOrigin : std::uint8_t { Start = 0, Current = 1, End = 2 };

// DOS error numbers that the layers above produce or test for themselves.
namespace dosError {
constexpr std::uint16_t fileNotFound = 2;
constexpr std::uint16_t pathNotFound = 3;
constexpr std::uint16_t tooManyOpenFiles = 4;
constexpr std::uint16_t accessDenied = 5;
constexpr std::uint16_t invalidHandle = 6;
constexpr std::uint16_t sharingViolation = 32;
constexpr std::uint16_t shortRecordRead = 100;
constexpr std::uint16_t shortTextWrite = 101;
constexpr std::uint16_t fileNotOpen = 103;
constexpr std::uint16_t fileNotOpenForInput = 104;
constexpr std::uint16_t fileNotOpenForOutput = 105;
constexpr std::uint16_t writeProtected = 150;
constexpr std::uint16_t driveNotReady = 152;
constexpr std::uint16_t writeFault = 160;
constexpr std::uint16_t readFault = 161;
constexpr std::uint16_t generalFailure = 162;
} // namespace dosError

struct FileInfo {
    enum class Type : std::uint8_t { Regular, Directory, Other };
    Type type = Type::Other;
    std::uint64_t size = 0;
    std::uint32_t links = 0;
    bool executable = false; // a regular file that some user may run
};

// The file calls: share's Io and the run's report files take these, and
// the setup program does.
class Files {
  public:
    virtual ~Files() = default;

    // Files. Each call returns 0 or a DOS error number; names end at their
    // first zero byte. Handles 0 and 1 are the standard input and output.
    virtual std::uint16_t open(const char* name, std::uint8_t openMode, Handle& handle) = 0;
    // Creates the file, or empties an existing one; open for reading and writing.
    virtual std::uint16_t create(const char* name, Handle& handle) = 0;
    virtual std::uint16_t read(Handle handle, void* buffer, std::uint16_t count,
                               std::uint16_t& got) = 0;
    virtual std::uint16_t write(Handle handle, const void* buffer, std::uint16_t count,
                                std::uint16_t& written) = 0;
    virtual std::uint16_t seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                               std::uint32_t& position) = 0;
    virtual std::uint16_t close(Handle handle) = 0;
    // A character device takes each write at once instead of a buffer at a time.
    virtual bool isDevice(Handle handle) = 0;
    // The block that reads of the handle are served from, when the platform
    // reads ahead: a reader may take bytes from it in place, as a read would.
    virtual ReadAhead* readAheadOf(Handle) { return nullptr; }

    virtual std::uint16_t remove(const char* name) = 0;

    // True when both names lead to one and the same existing file.
    virtual bool sameFile(const char* a, const char* b) = 0;
    // The name with its symbolic links followed, as far as they may be; the
    // name as given where the system cannot tell.
    virtual std::string resolvedName(const char* name) { return name; }
    // The name as given when it exists; otherwise the first entry of its
    // directory, in byte order, whose last component matches ignoring ASCII
    // case; otherwise the name as given.
    virtual std::string matchLetterCase(std::string_view name) = 0;
    // The name as the system reads it, so that two spellings of one file
    // compare equal whether or not it exists: on Windows the full path, with
    // a drive-relative path resolved and the trailing dots and spaces of the
    // last component dropped, or "\\.\CON" and the like for a device;
    // elsewhere the name itself.
    virtual std::string systemName(std::string_view name) { return std::string(name); }
    // True when another program holds the file open in a way that keeps it
    // from being replaced (on Windows, open without delete sharing); where
    // an open file can be replaced, never.
    virtual bool heldOpen(const char*) { return false; }

    // The DOS version whose open modes the system keeps: sharing modes from 3 on.
    virtual std::uint8_t dosMajorVersion() = 0;

    // --- Replacing a file whole: the new file is written beside the old one
    // and takes its place in one step, so that a reader finds either the old
    // file or the complete new one, never a part.

    // A name is resolved once, component by component; a symbolic link in
    // a directory that others may write is followed only when it belongs to
    // this user, to the directory's owner or to root. What is found then is
    // what the later calls for that name reach, through the directory found
    // then, or they fail: a name changed meanwhile reaches nothing.

    // What a name leads to, following symbolic links. Regular: a file with
    // one name, replaced whole. Linked: a regular file with more names, which
    // is written over in place so that every name sees the new bytes. Other:
    // what is written directly (a device, a directory, the very file of the
    // standard output or error, anything the system cannot tell). Refused:
    // what must not be written at all (a named pipe, a socket, another open
    // descriptor's name, a symbolic link that another user could have
    // planted, a file with more names that a stranger could have linked into
    // a directory others may write); describeError(5) then says why.
    enum class FileKind : std::uint8_t { Missing, Regular, Other, Linked, Refused };
    virtual FileKind fileKind(const char* name) = 0;
    // Creates a new, empty file exclusively, under a name that no file has
    // and that is not the target's own (which may not exist yet),
    // in the directory of the file that `target` names (a symbolic link is
    // followed), and opens it for reading and writing; `created` receives its
    // name. The new file has the target's permission bits, extended
    // attributes and, where the process may set them, its owner and group,
    // set before any other program could reach it; with no target yet it is
    // made as any new file is, the umask and the directory deciding. Refused
    // (5) when the target exists and may not be written.
    virtual std::uint16_t createBeside(const char* target, std::string& created,
                                       Handle& handle) = 0;
    // Creates a new, empty file exclusively in the system's directory for
    // temporary files, for a report whose own directory has no room for one.
    virtual std::uint16_t createTemporary(std::string& created, Handle& handle) = 0;
    // Forces what was written through the handle onto the disk; a device or
    // pipe has nothing to force.
    virtual std::uint16_t flush(Handle handle) = 0;
    // Opens the closed file that createBeside or createTemporary made, for
    // reading from its start, through what it was written through and not
    // by its name, which others may have changed since; `size` receives the
    // length that was written. A platform whose new files no one else can
    // reach opens it by its name.
    virtual std::uint16_t openWritten(const char* created, Handle& handle, std::uint32_t& size) {
        size = 0;
        if (auto e = open(created, 0, handle)) return e;
        std::uint32_t start = 0;
        std::uint16_t e = seek(handle, 0, SeekOrigin::End, size);
        if (e == 0) e = seek(handle, 0, SeekOrigin::Start, start);
        if (e) {
            close(handle);
            handle = noHandle;
        }
        return e;
    }
    // Puts the closed file `from` in the place of the file that `target`
    // names (a symbolic link is followed and stays), in one step; the
    // directory is flushed. On failure nothing has changed and `from` is
    // still there, for the caller to remove.
    virtual std::uint16_t replace(const char* from, const char* target) = 0;

    // --- Writing a file over in place, for a file that cannot be replaced:
    // the old bytes stay until the new ones are written over them.

    // Opens the file that `target` names (a symbolic link is followed) for
    // writing at its start without emptying it, creating it when missing.
    virtual std::uint16_t openInPlace(const char* target, Handle& handle) = 0;
    // Makes room for a file of `size` bytes, so that writing that much
    // cannot fail for want of space; 0 where the file system cannot reserve.
    // A reserve that fails leaves the file as it was.
    virtual std::uint16_t reserve(Handle handle, std::uint32_t size) = 0;
    // Cuts the file off at the handle's position.
    virtual std::uint16_t truncate(Handle handle) = 0;

    // --- Telling what failed.

    // The system's own words for the failure that the last failing call gave
    // as `error`; words for the DOS number when the system had none.
    virtual std::string describeError(std::uint16_t error) = 0;
    // True when the last failure, `error`, was the platform's own refusal
    // (a link it would not follow, say), which describeError words itself.
    virtual bool lastWasRefusal(std::uint16_t) { return false; }
    // The current directory, for messages; "." where the system cannot tell.
    virtual std::string currentDirectory() = 0;

    // --- What the setup program needs beyond tally's own calls ---
    // What a name leads to, symbolic links followed; 0 or a DOS error
    // (2 or 3 when there is nothing of that name).
    virtual std::uint16_t fileInfo(const char* name, FileInfo& info) = 0;
    // Waits until this process alone holds the setup program's lock for the
    // file that `name` leads to, there or not yet, and gives the lock as a
    // handle; closing it ends the lock. Only those who ask for the lock wait
    // for it: readers and writers that do not are not hindered, and the
    // holder may create or replace the file. A platform where anyone may
    // take the lock waits a few seconds at most, then fails with 32.
    virtual std::uint16_t lockFile(const char* name, Handle& lock) = 0;
};

} // namespace tally
