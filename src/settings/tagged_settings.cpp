#include "settings/tagged_settings.h"

#include "settings/config.h"

#include <algorithm>

namespace tally {

namespace {

// A tag is eight capitals, digits or hyphens: other bytes after the record
// (left there by some other program) are then rarely taken for an entry.
bool isTag(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The bytes of the value area: the BBS name always has its 60 positions.
std::size_t valueArea(std::string_view tag, std::size_t length) {
    return tag == bbsNameTag ? configTextCapacity : length;
}

} // namespace

std::vector<SettingEntry> settingEntries(std::string_view afterRecord) {
    std::vector<SettingEntry> entries;
    std::size_t at = 0;
    while (afterRecord.size() - at > settingTagSize) {
        std::string_view tag = afterRecord.substr(at, settingTagSize);
        if (!isTag(tag)) break;
        const std::size_t length = static_cast<unsigned char>(afterRecord[at + settingTagSize]);
        const std::size_t start = at + settingTagSize + 1;
        const std::size_t area = valueArea(tag, length);
        const std::size_t there = std::min(area, afterRecord.size() - start);
        SettingEntry entry;
        entry.tag = tag;
        entry.value = afterRecord.substr(start, std::min(length, there));
        entry.offset = at;
        entry.size = settingTagSize + 1 + there;
        entry.cutShort = there < area;
        entries.push_back(entry);
        at += entry.size;
        if (entry.cutShort) break;
    }
    return entries;
}

std::optional<std::string_view> settingValue(std::string_view afterRecord, std::string_view tag) {
    for (const SettingEntry& entry : settingEntries(afterRecord)) {
        if (entry.tag == tag) return entry.value;
    }
    return std::nullopt;
}

std::string encodeSetting(std::string_view tag, std::string_view value) {
    const bool name = tag == bbsNameTag;
    value = value.substr(0, name ? configTextCapacity : settingValueLimit);
    std::string bytes(tag);
    bytes += static_cast<char>(value.size());
    bytes += value;
    if (name) bytes.resize(settingTagSize + 1 + configTextCapacity, '\0');
    return bytes;
}

void putSetting(std::string& afterRecord, std::string_view tag,
                std::optional<std::string_view> value) {
    const std::vector<SettingEntry> entries = settingEntries(afterRecord);
    const std::string bytes = value ? encodeSetting(tag, *value) : std::string();
    for (const SettingEntry& entry : entries) {
        if (entry.tag == tag) {
            afterRecord.replace(entry.offset, entry.size, bytes);
            return;
        }
    }
    if (!value) return;
    if (tag == bbsNameTag) {
        afterRecord.insert(0, bytes);
        return;
    }
    std::size_t end = 0;
    if (!entries.empty()) {
        const SettingEntry& last = entries.back();
        end = last.offset + last.size;
        // A last entry that the file cut short gets its missing bytes, so
        // that the new entry after it is not read as its value.
        if (last.cutShort) {
            const std::size_t length = static_cast<unsigned char>(afterRecord[last.offset + 8]);
            const std::size_t missing =
                settingTagSize + 1 + valueArea(last.tag, length) - last.size;
            afterRecord.insert(end, missing, '\0');
            end += missing;
        }
    }
    afterRecord.insert(end, bytes);
}

} // namespace tally
