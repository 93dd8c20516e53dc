// Process-wide file state: the platform, the open-mode byte, the pending I/O
// error and the shared driver's working fields. One Io serves one run.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tally {

// Where an I/O check stands in the program, shown as segment:offset.
struct CheckSite {
    std::uint16_t segment;
    std::uint16_t offset;
};

// Thrown by an I/O check that finds an error pending; the run turns it into
// the run-time error line and the exit code. Nothing is tidied on the way.
struct RunTimeError {
    std::uint16_t number;
    CheckSite site;
};

// Thrown when the console noticed a keyboard break.
struct KeyboardBreak {
    int exitCode = 255;
};

// The access kinds that choose the open-mode byte.
enum ShareAccess : std::uint8_t {
    ReadDenyWrite = 0,
    WriteExclusive = 1,
    ReadWriteCompat = 2,
    ReadDenyNone = 3,
    WriteDenyNone = 4,
};

constexpr std::size_t fileNameSize = 80; // 79 characters and a zero byte

// The files as the program's file code sees them: every call passes through
// unchanged, and the last one that failed is kept in words ("cannot open
// CALLERS.LOG: No such file or directory") for the line that explains a
// run-time error.
class WatchedFiles final : public Files {
  public:
    explicit WatchedFiles(Files& system) : system_(system) {}

    struct Failure {
        std::uint16_t error = 0;
        std::string text;
        std::string words; // the system's words alone, after the verb and the name
    };
    // The last failure, taken: it is told once.
    Failure takeFailure();

    std::uint16_t open(const char* name, std::uint8_t openMode, Handle& handle) override;
    std::uint16_t create(const char* name, Handle& handle) override;
    std::uint16_t read(Handle handle, void* buffer, std::uint16_t count,
                       std::uint16_t& got) override;
    std::uint16_t write(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& written) override;
    std::uint16_t seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& position) override;
    std::uint16_t close(Handle handle) override;
    bool isDevice(Handle handle) override { return system_.isDevice(handle); }
    std::uint16_t remove(const char* name) override;
    bool sameFile(const char* a, const char* b) override { return system_.sameFile(a, b); }
    std::string resolvedName(const char* name) override { return system_.resolvedName(name); }
    std::string systemName(std::string_view name) override { return system_.systemName(name); }
    bool heldOpen(const char* name) override { return system_.heldOpen(name); }
    std::string matchLetterCase(std::string_view name) override {
        return system_.matchLetterCase(name);
    }
    std::uint8_t dosMajorVersion() override { return system_.dosMajorVersion(); }
    FileKind fileKind(const char* name) override { return system_.fileKind(name); }
    std::uint16_t createBeside(const char* target, std::string& created, Handle& handle) override;
    std::uint16_t createTemporary(std::string& created, Handle& handle) override;
    std::uint16_t flush(Handle handle) override;
    std::uint16_t replace(const char* from, const char* target) override;
    std::uint16_t openWritten(const char* created, Handle& handle, std::uint32_t& size) override;
    std::uint16_t openInPlace(const char* target, Handle& handle) override;
    std::uint16_t reserve(Handle handle, std::uint32_t size) override;
    std::uint16_t truncate(Handle handle) override;
    std::string describeError(std::uint16_t error) override { return system_.describeError(error); }
    bool lastWasRefusal(std::uint16_t error) override { return system_.lastWasRefusal(error); }
    std::string currentDirectory() override { return system_.currentDirectory(); }
    ReadAhead* readAheadOf(Handle handle) override { return system_.readAheadOf(handle); }
    std::uint16_t fileInfo(const char* name, FileInfo& info) override {
        return system_.fileInfo(name, info);
    }
    std::uint16_t lockFile(const char* name, Handle& lock) override {
        return system_.lockFile(name, lock);
    }

  private:
    Files& system_;
    Failure last_;
    // The name each open handle was opened by; a new file beside a report
    // goes by the report's name.
    std::map<Handle, std::string> names_;

    std::uint16_t noted(std::uint16_t error, std::string_view verb, std::string_view name);
    std::string nameOf(Handle handle) const;
};

class Io {
  public:
    explicit Io(Files& system) : watched_(system), files(watched_) {}
    Io(const Io&) = delete;
    Io& operator=(const Io&) = delete;

  private:
    WatchedFiles watched_;

  public:
    Files& files;

    // The DOS open-mode byte that record-file and shared-driver opens use.
    std::uint8_t openMode = 2;

    // The outcome of the last file operation, until an I/O check takes it.
    std::uint16_t pendingError = 0;

    // The shared driver's fields, shared by all shared files; sound because
    // only one open runs at a time.
    char shareName[fileNameSize] = {};
    std::int32_t sharePosition = 0;
    std::uint16_t shareError = 0;

    // Makes the error pending unless one is already; the words for it are
    // those of the platform call that just failed with it. Kept out of the
    // way of the scan's inner loop, which only ever calls it on a failure.
    void fail(std::uint16_t error) { failWithLastWords(error); }
    // The same, with the words given here.
    void fail(std::uint16_t error, std::string text);
    // The same, told as what the caller was doing ("cannot replace R.ANS")
    // with the words of the platform call that just failed.
    void failAs(std::uint16_t error, std::string_view verb, std::string_view name);
    // Takes the pending error and clears it.
    std::uint16_t takeError() {
        std::uint16_t e = pendingError;
        pendingError = 0;
        failureText_.clear();
        watched_.takeFailure();
        return e;
    }
    // Forgets the failure of a platform call whose outcome is not told.
    void forgetFailure() { watched_.takeFailure(); }
    // The I/O check: the run-time error stop when an error is pending.
    void check(CheckSite site) {
        if (pendingError == 0) return;
        std::uint16_t e = pendingError;
        pendingError = 0;
        throw RunTimeError{e, site};
    }
    // What the error of the last stop was about, in words, such as "cannot
    // write STATS.ANS: disk full".
    const std::string& failureText() const { return failureText_; }

  private:
    std::string failureText_;

    [[gnu::cold, gnu::noinline]] void failWithLastWords(std::uint16_t error);
};

// Stores the open-mode byte for an access kind, by the running DOS version.
void setOpenMode(Io& io, std::uint8_t kind);

// Copies a name into a zero-terminated field of fileNameSize bytes, cut to
// 79 characters and at a zero byte inside it.
void copyFileName(char (&field)[fileNameSize], std::string_view name);

// Writes all of `text` to standard output; 0 or the first error (101 when
// the stream takes nothing).
std::uint16_t writeStandardOutput(Files& files, std::string_view text);

} // namespace tally
