// Process-wide file state: the platform, the open-mode byte, the pending I/O
// error and the shared driver's working fields. One Io serves one run.
#pragma once

#include "platform/platform.h"

#include <cstdint>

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
struct KeyboardBreak {};

// The access kinds that choose the open-mode byte.
enum ShareAccess : std::uint8_t {
    ReadDenyWrite = 0,
    WriteExclusive = 1,
    ReadWriteCompat = 2,
    ReadDenyNone = 3,
    WriteDenyNone = 4,
};

constexpr std::size_t fileNameSize = 80; // 79 characters and a zero byte

class Io {
  public:
    explicit Io(Platform& system) : platform(system) {}
    Io(const Io&) = delete;
    Io& operator=(const Io&) = delete;

    Platform& platform;

    // The DOS open-mode byte that record-file and shared-driver opens use.
    std::uint8_t openMode = 2;

    // The outcome of the last file operation, until an I/O check takes it.
    std::uint16_t pendingError = 0;

    // The shared driver's fields, shared by all shared files; sound because
    // only one open runs at a time.
    char shareName[fileNameSize] = {};
    std::int32_t sharePosition = 0;
    std::uint16_t shareError = 0;

    void fail(std::uint16_t error) {
        if (pendingError == 0) pendingError = error;
    }
    // Takes the pending error and clears it.
    std::uint16_t takeError() {
        std::uint16_t e = pendingError;
        pendingError = 0;
        return e;
    }
    // The I/O check: the run-time error stop when an error is pending.
    void check(CheckSite site) {
        if (pendingError != 0) throw RunTimeError{takeError(), site};
    }
};

// Stores the open-mode byte for an access kind, by the running DOS version.
void setOpenMode(Io& io, std::uint8_t kind);

// Copies a name into a zero-terminated field of fileNameSize bytes, cut to
// 79 characters and at a zero byte inside it.
void copyFileName(char (&field)[fileNameSize], std::string_view name);

} // namespace tally
