// The settings of the site after the 263-byte record of TALLY2.CFG (see
// tagged_settings.h): the BBS name of the report header, and the paths of
// the outputs beyond the two reports. A file without them reads as it always
// did, and the name is then the one the build gave.
#pragma once

#include "settings/config.h"
#include "settings/tagged_settings.h"
#include "share/counted_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

class Io;

using BbsName = CountedText<configTextCapacity>;

// The name's entry: the tag, a length byte and 60 character positions, the
// ones after the name zero. The name is in code page 437, as the report shows
// it.
constexpr std::size_t bbsNameTrailerSize = bbsNameTag.size() + 1 + configTextCapacity;

// The name that the entries after the record hold. A length above 60 counts
// as 60, and an entry cut short holds what is there.
std::optional<std::string_view> trailerName(std::string_view afterRecord);

std::string encodeTrailer(std::string_view name);

// What a run takes from after the record: the name, and the bytes there,
// whose entries name the outputs beyond the reports (settings/outputs.h).
struct SiteSettings {
    BbsName bbsName;
    std::string afterRecord;
};

// At most this many bytes after the record are read; tlinst writes no
// larger file.
constexpr std::size_t afterRecordLimit = std::size_t{64} * 1024 - configRecordSize;

// The settings from the configuration file at `path`; the BBS name is the
// build's (TALLY_BBS_NAME) when the file names none.
void loadSiteSettings(Io& io, std::string_view path, SiteSettings& settings);

// Only the BBS name of them.
void loadBbsName(Io& io, std::string_view path, BbsName& name);

// The first byte of `name` that is a control character (0 to 31, and 127):
// one would go raw into both reports and onto the callers' terminals (an
// ESC begins a sequence, a Ctrl-Z ends the plain report for DOS viewers).
std::optional<unsigned char> controlCharacterIn(std::string_view name);

// The name that a tally run takes when the configuration has none.
std::string_view builtInBbsName();

} // namespace tally
