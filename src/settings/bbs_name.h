// The BBS name of the report header, a setting of the site: stored in
// TALLY2.CFG after the 263-byte record, as a tagged trailer. The record's
// reader never looks past its 263 bytes; this one reads only the trailer, so
// a file without it (263 bytes, or other bytes after the record) reads as it
// always did, and the name is then the one the build gave.
#pragma once

#include "settings/config.h"
#include "share/counted_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

class Io;

using BbsName = CountedText<configTextCapacity>;

// The trailer: the tag, a length byte and 60 character positions, the ones
// after the name zero. The name is in code page 437, as the report shows it.
constexpr std::string_view bbsNameTag = "BBS-NAME";
constexpr std::size_t bbsNameTrailerSize = bbsNameTag.size() + 1 + configTextCapacity;

// The name that the trailer holds, when `afterRecord` (the file's bytes after
// the record) begins with one. A length above 60 counts as 60, and a trailer
// cut short holds what is there.
std::optional<std::string_view> trailerName(std::string_view afterRecord);

// How many bytes of `afterRecord` the trailer takes (0 when there is none).
std::size_t trailerLength(std::string_view afterRecord);

std::string encodeTrailer(std::string_view name);

// The name from the trailer of the configuration file at `path`, or the
// build's name (TALLY_BBS_NAME) when the file has no trailer.
void loadBbsName(Io& io, std::string_view path, BbsName& name);

// The first byte of `name` that is a control character (0 to 31, and 127):
// one would go raw into both reports and onto the callers' terminals (an
// ESC begins a sequence, a Ctrl-Z ends the plain report for DOS viewers).
std::optional<unsigned char> controlCharacterIn(std::string_view name);

// The name that a tally run takes when the configuration has none.
std::string_view builtInBbsName();

} // namespace tally
