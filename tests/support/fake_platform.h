// An in-memory platform for the tests: files in a map, a fixed date, a
// recorded console, and any call failed with any error number on demand.
#pragma once

#include "platform/dos_error_words.h"
#include "platform/letter_case.h"
#include "platform/platform.h"
#include "platform/read_ahead.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tally {

enum class PlatformCall : std::uint8_t {
    Open,
    Create,
    Read,
    Write,
    Seek,
    Close,
    Console,
    CreateBeside,
    Flush,
    Replace,
    Remove,
    Reserve,
    Truncate,
    Any,
};

struct ConsoleRecord {
    std::string text;
    ConsoleAttr attr;
};

// How the fake's file system reads names: the directory is what stands
// before the last '/'.
std::string directoryOf(const std::string& name);

// Files, console and clock in one, so that one list of calls shows their
// order and one count of calls can fail any of them.
class FakePlatform : public Files, public ConsoleDevice, public ClockAndBreak {
  public:
    FakePlatform();
    // The program runs on all three parts.
    operator Platform() { return {*this, *this, *this}; }

    // The file system: names are matched exactly; a name with a '/' lies in
    // the directory before it, which must be listed in `directories`.
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    // Names that one and the same file is known by (hard links).
    std::vector<std::pair<std::string, std::string>> links;
    // Names that lead to a device rather than a file.
    std::set<std::string> devices;
    // Names that may not be written at all, with the words that say why.
    std::map<std::string, std::string> refused;
    // Files that this process may read but not write (a read-only file), and
    // directories in which it may make no new file: each write there is
    // refused with 5, as the system refuses it.
    std::set<std::string> readOnly;
    // The directory of temporary files, which need not be listed in
    // `directories`; none when empty.
    std::string temporaryDirectory = "TEMP";
    // Files that another program holds open without delete sharing, as a
    // Windows program may: they cannot be removed or replaced, only written.
    std::set<std::string> heldOpen;
    // What reached the disk: each file's bytes as of its last flush.
    std::map<std::string, std::string> flushed;
    // How many bytes the disk holds: the files' bytes and the room reserved
    // for them. A write that does not fit writes what does (a full disk); a
    // reservation that does not fit is refused with 101.
    std::size_t diskSize = SIZE_MAX;

    std::string standardOutputText;
    std::string standardInputText;
    std::vector<ConsoleRecord> console;
    ConsoleAttr startAttr{7, 1, false};
    CalendarDate date{1993, 3, 7};
    std::uint8_t version = 5;
    bool breakRequested = false;
    bool consoleClosed = false;
    // What standardOutputIsUtf8Terminal tells.
    bool utf8Terminal = false;
    // Whether standard output is a device (a terminal) or a file or pipe.
    bool standardOutputIsDevice = true;

    // Fails the nth (counted from 1) call of a kind with an error number.
    void failCall(PlatformCall call, int nth, std::uint16_t error);
    // Every call made so far, in order (console lines included).
    std::vector<PlatformCall> calls;
    // Called before each read, so a test can append to a file meanwhile.
    std::function<void(Handle, const std::string& name)> beforeRead;
    // Open modes that each open was given, in order.
    std::vector<std::uint8_t> openModes;
    // Names that each create was given, in order.
    std::vector<std::string> created;

    // When not 0, reads of files are served from a read-ahead block filled
    // this many bytes at a time (at most the block's size), which the text
    // layer may take lines from in place, as on the system platform.
    std::size_t readAheadSize = 0;

    std::size_t openHandleCount() const;

    std::uint16_t open(const char* name, std::uint8_t openMode, Handle& handle) override;
    std::uint16_t create(const char* name, Handle& handle) override;
    std::uint16_t read(Handle handle, void* buffer, std::uint16_t count,
                       std::uint16_t& got) override;
    std::uint16_t write(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& written) override;
    std::uint16_t seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& position) override;
    std::uint16_t close(Handle handle) override;
    bool isDevice(Handle handle) override;
    ReadAhead* readAheadOf(Handle handle) override;
    std::uint16_t remove(const char* name) override;
    bool sameFile(const char* a, const char* b) override;
    std::string matchLetterCase(std::string_view name) override;
    FileKind fileKind(const char* name) override;
    std::uint16_t createBeside(const char* target, std::string& newName, Handle& handle) override;
    std::uint16_t flush(Handle handle) override;
    std::uint16_t replace(const char* from, const char* target) override;
    std::uint16_t createTemporary(std::string& newName, Handle& handle) override;
    std::uint16_t openInPlace(const char* target, Handle& handle) override;
    // Sizes that each reserve asked for, in order (refused with 101 when
    // they do not fit on the disk, see diskSize).
    std::vector<std::uint32_t> reserved;
    std::uint16_t reserve(Handle handle, std::uint32_t size) override;
    std::uint16_t truncate(Handle handle) override;
    // The files' and the console's words alike; a refusal's own words.
    std::string describeError(std::uint16_t error) override {
        return error == dosError::accessDenied && !refusalWords_.empty()
                   ? std::exchange(refusalWords_, {})
                   : dosErrorWords(error);
    }
    std::uint8_t dosMajorVersion() override { return version; }
    // Where the program is said to run.
    std::string workingDirectory = "/srv/bbs";
    std::string currentDirectory() override { return workingDirectory; }

    // --- The setup program's calls ---
    // A file's size is that of its bytes; each pair of `links` that names it
    // counts one more link. Names in `otherFiles` are neither files nor
    // directories (devices, pipes).
    std::set<std::string> otherFiles;
    std::uint16_t fileInfo(const char* name, FileInfo& info) override;
    // Names locked, in order.
    std::vector<std::string> locked;
    std::uint16_t lockFile(const char* name, Handle& handle) override;

    ConsoleAttr consoleAttrAtCursor() override { return startAttr; }
    std::uint16_t consoleLine(std::string_view text, ConsoleAttr attr) override;
    void consoleClose() override { consoleClosed = true; }
    bool standardOutputIsUtf8Terminal() override { return utf8Terminal; }
    void consoleBreak() override { console.push_back({"^C", {}}); }

    CalendarDate today() override { return date; }
    bool takeBreak() override { return std::exchange(breakRequested, false); }
    int breakExitCode = 255;
    int exitCodeOfBreak() override { return breakExitCode; }
    // The setup program holds the break while it replaces a file.
    bool breakHeld = false;
    // Every replace made while the break was held, and every one made without.
    int replacesHeld = 0, replacesUnheld = 0;
    void holdBreak(bool hold) override { breakHeld = hold; }

    // The console's text lines, without their attributes.
    std::vector<std::string> consoleText() const;

  private:
    struct OpenFile {
        std::string name;
        std::uint32_t position = 0;
        bool writable = false;
    };
    struct Fault {
        PlatformCall call;
        int nth;
        std::uint16_t error;
    };
    std::map<Handle, OpenFile> handles_;
    // The length each file has room for, where that is more than it holds.
    std::map<std::string, std::size_t> reservedTo_;
    std::map<Handle, std::unique_ptr<ReadAhead>> aheads_;
    std::vector<Fault> faults_;
    std::map<PlatformCall, int> counts_;

    std::uint16_t injected(PlatformCall call);
    std::uint16_t missingError(const std::string& name) const;
    bool mayNotWrite(const std::string& name) const;
    std::string canonical(const std::string& name) const;
    Handle nextHandle() const;
    bool isOpen(const std::string& name) const;
    // Bytes that `name` may still grow by before the disk is full.
    std::size_t roomFor(const std::string& name) const;
    int besideCount_ = 0;
    std::string refusalWords_;
    std::uint16_t createNew(const std::string& dir, const std::string& avoid, std::string& newName,
                            Handle& handle);
};

} // namespace tally
