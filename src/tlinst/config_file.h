// The file that tlinst edits, TALLY2.CFG: checked
// before they are touched, read whole under a lock that keeps a second
// tlinst waiting, and replaced in one step.
#pragma once

#include "platform/clock.h"
#include "platform/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

// A configuration file is its 263-byte record and perhaps a few bytes after;
// anything this large is not one.
constexpr std::uint64_t configSizeLimit = std::uint64_t{64} * 1024;

// The open mode for reading a file that the BBS may have open.
std::uint8_t readOnlyMode(Files& platform);

struct EditedFile {
    std::string path;
    bool exists = false;
    std::string bytes;
    // Held from the read until the file is replaced.
    Handle lock = noHandle;
};

struct ReadRules {
    std::uint64_t sizeLimit = configSizeLimit;
    bool forChange = false; // lock it, and refuse a file with other hard links
    bool breakLinks = false;
};

// Fills `file`; gives what stands in the way (a message), or nothing. A file
// that is not there is no problem: `exists` stays false.
std::optional<std::string> readEditedFile(Files& platform, const std::string& path,
                                          const ReadRules& rules, EditedFile& file);

// Ends the lock of a file read for change.
void releaseEditedFile(Files& platform, EditedFile& file);

struct WriteFailure {
    std::string what;
    std::uint16_t error;
};

// Writes the file whole beside the old one and puts it in its place, so that
// a reader sees either the old file or the new one, never a part. A keyboard
// break waits until that is done or undone.
std::optional<WriteFailure> replaceFile(Files& platform, ClockAndBreak& breaks,
                                        const std::string& path, std::string_view bytes);

} // namespace tally
