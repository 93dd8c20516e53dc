/*
 * Builds one JSON object from the tallies and settings of a run and returns it as text. An ordered
 * object keeps the keys in the order in which they are added, so the order of the statements is
 * the order of the output. Texts pass through utf8FromCodePage437 before they are stored, because
 * the final dump throws on invalid UTF-8.
 */
#include "report/counts_json.h"

#include "platform/code_page_437.h"
#include "report/format.h"
#include "settings/doors.h"
#include "settings/statistic_names.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace tally {

namespace {

using Json = nlohmann::ordered_json;

// The remainders bound the widths, so the text takes at most 10 characters and a terminator. Year
// 1993, month 4, day 7 gives 1993-04-07.
std::string isoDate(CalendarDate date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(date.year) % 10000u,
                  unsigned(date.month) % 100u, unsigned(date.day) % 100u);
    return text;
}

Json counter(std::int32_t count, bool shown) {
    return Json{{"count", count}, {"shown", shown}};
}

} // namespace

std::string countsJson(const ReportInput& input, std::uint64_t logSize) {
    const CallTallies& tallies = input.tallies;
    Json counts;
    counts["schemaVersion"] = countsSchemaVersion;
    counts["program"] = {{"name", "tally"}, {"version", TALLY_VERSION}};
    counts["bbsName"] = utf8FromCodePage437(input.bbsName);
    counts["logStart"] = utf8FromCodePage437(tallies.firstLogDate.view());
    counts["runDate"] = isoDate(input.today);
    counts["logSize"] = logSize;

    // Under the names that tlinst's --show takes; the number of callers is
    // always in the report.
    Json& counters = counts["counters"] = Json::object();
    counters["callers"] = counter(tallies.callers, true);
    for (const StatRow& row : statRows) {
        // A row without a speed name of its own goes under the name of the statistic that governs
        // whether it is shown.
        const std::string_view name =
            row.speedName.empty() ? statisticNames[static_cast<std::size_t>(row.shownBy)].name
                                  : row.speedName;
        counters[std::string(name)] =
            counter(tallies.*row.counter, rowShown(row, input.config, tallies));
    }

    // An ordered object stores its members in a vector, so adding a key to counts can invalidate
    // earlier references into it: counters must not be used from here on, nor bulletins once doors
    // is added. Starting from array() yields [] rather than null when nothing is listed.
    Json& bulletins = counts["bulletins"] = Json::array();
    for (std::int32_t number = 1; number <= 99; ++number) {
        if (std::int32_t hits = bulletinHitsOf(tallies, number))
            bulletins.push_back({{"number", number}, {"hits", hits}});
    }
    Json& doors = counts["doors"] = Json::array();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::int32_t hits = doorHitsOf(tallies, letter);
        const std::string_view name = input.doors.of(letter).view();
        // A door with a name is listed even with 0 hits, and one with hits even without a name.
        if (hits != 0 || !name.empty())
            doors.push_back({{"letter", std::string(1, letter)},
                             {"name", utf8FromCodePage437(name)},
                             {"hits", hits}});
    }

    // Stays null in the output when no bulletin was read most, which the number 0 stands for.
    Json mostRead = nullptr;
    if (tallies.mostReadBulletin != 0) {
        const std::int32_t hits = bulletinHitsOf(tallies, tallies.mostReadBulletin);
        // The percentage is a whole number with halves rounded away from zero: 1 hit of 8
        // bulletins read is 12.5 and gives 13.
        mostRead = {{"number", tallies.mostReadBulletin},
                    {"hits", hits},
                    {"percentOfBulletinsRead", percentOf(hits, tallies.bulletinsRead)}};
    }
    counts["mostReadBulletin"] = {{"shown", input.config.shows(Statistic::MostReadBulletin)},
                                  {"bulletin", mostRead}};
    Json mostUsed = nullptr;
    const char door = tallies.mostUsedDoor;
    // Any value outside A to Z means no door, and mostUsed stays null.
    if (door >= 'A' && door <= 'Z') {
        mostUsed = {{"letter", std::string(1, door)},
                    {"name", utf8FromCodePage437(input.doors.of(door).view())},
                    {"hits", doorHitsOf(tallies, door)}};
    }
    counts["mostUsedDoor"] = {{"shown", input.config.shows(Statistic::MostUsedDoor)},
                              {"door", mostUsed}};
    return counts.dump() + "\n";
}

} // namespace tally
