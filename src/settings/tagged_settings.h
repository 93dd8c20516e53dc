// The settings that TALLY2.CFG holds after its 263-byte record: a row of
// tagged entries, each an eight-byte tag, a length byte and the value. The
// record's reader never looks past its 263 bytes, so a file from before the
// entries (263 bytes, or other bytes after the record) reads as it always did.
//
// The BBS name's entry is the first of them and keeps the form it has always
// had: its value is a counted text of 60 positions, whatever its length byte
// says. Every other entry's value is as long as its length byte says. The row
// ends at the first bytes that are no entry; those, and entries of tags this
// program does not know, are kept as they stand when an entry is changed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

constexpr std::size_t settingTagSize = 8;

// The tags this program knows.
constexpr std::string_view bbsNameTag = "BBS-NAME";
constexpr std::string_view jsonReportTag = "JSON-OUT";
constexpr std::string_view htmlReportTag = "HTML-OUT";

// The longest value an entry other than the BBS name can hold.
constexpr std::size_t settingValueLimit = 255;

struct SettingEntry {
    std::string_view tag;
    std::string_view value;
    std::size_t offset = 0; // where the entry begins
    std::size_t size = 0;   // the bytes it takes
    bool cutShort = false;  // the file ends inside it
};

// The entries from the start of `afterRecord` (the file's bytes after the
// record) up to the first bytes that are not one.
std::vector<SettingEntry> settingEntries(std::string_view afterRecord);

// The value of the first entry with that tag.
std::optional<std::string_view> settingValue(std::string_view afterRecord, std::string_view tag);

// One entry's bytes. A BBS name longer than 60 or another value longer than
// the limit is cut to it.
std::string encodeSetting(std::string_view tag, std::string_view value);

// Sets the entry of `tag` to `value`, or removes it for none. An entry there
// is replaced where it stands; a new BBS name goes first, where tally has
// always looked for it, any other new entry after the last one. Every other
// byte stays.
void putSetting(std::string& afterRecord, std::string_view tag,
                std::optional<std::string_view> value);

} // namespace tally
