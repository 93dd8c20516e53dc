// The rule table: every text that the scan looks for in a caller log line,
// with the counter it raises and its place in the priority order. The
// counters, the priority and the matcher's texts all come from here.
#pragma once

#include "analysis/tallies.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

enum class RuleKind : std::uint8_t {
    // The keyword chain: of the keywords a line holds, the one listed first
    // wins and raises its counter.
    Keyword,
    // Either marker lets the speed rule look at the line, whatever the
    // keyword chain did.
    RateMarker,
    // The speed rule: the first listed speed that the line holds raises its
    // counter.
    Speed,
};

// What a winning keyword does after raising its counter.
enum class Tail : std::uint8_t {
    None,
    DoorLetter,     // credits the letter two places after the first 'r'
    BulletinNumber, // credits the number two places after the first '.'
};

struct Rule {
    std::string_view text;
    RuleKind kind;
    std::int32_t CallTallies::*counter; // none for a rate marker
    Tail tail = Tail::None;
};

// In priority order within each kind; the keywords first, then the markers,
// then the speeds.
inline constexpr Rule rules[] = {
    {"CALLER #", RuleKind::Keyword, &CallTallies::callers},
    {"LOCAL", RuleKind::Keyword, &CallTallies::localLogOns},
    {"Password", RuleKind::Keyword, &CallTallies::passwordFailures},
    {"Comment", RuleKind::Keyword, &CallTallies::commentsToSysop},
    {"Executed", RuleKind::Keyword, &CallTallies::doorsUsed, Tail::DoorLetter},
    {"Error Correction", RuleKind::Keyword, &CallTallies::errorCorrection},
    {"Downloaded", RuleKind::Keyword, &CallTallies::filesDownloaded},
    {"Uploaded", RuleKind::Keyword, &CallTallies::filesUploaded},
    {"Bulletin", RuleKind::Keyword, &CallTallies::bulletinsRead, Tail::BulletinNumber},
    {"Message ", RuleKind::Keyword, &CallTallies::messagesDeleted},
    {"ANSI", RuleKind::Keyword, &CallTallies::ansiSelected},
    {"Requested", RuleKind::Keyword, &CallTallies::chatsRequested},
    {"Non-Publ", RuleKind::Keyword, &CallTallies::nonPublicMessages},
    {"NEW USER", RuleKind::Keyword, &CallTallies::newUsers},
    {"Improper", RuleKind::Keyword, &CallTallies::droppedCarriers},
    {"baud.", RuleKind::RateMarker, nullptr},
    {"bps", RuleKind::RateMarker, nullptr},
    {"2400", RuleKind::Speed, &CallTallies::connects2400},
    {"1200", RuleKind::Speed, &CallTallies::connects1200},
    {"9600", RuleKind::Speed, &CallTallies::connects9600},
    {"14400", RuleKind::Speed, &CallTallies::connects14400},
    {"19200", RuleKind::Speed, &CallTallies::connects19200},
    {"38400", RuleKind::Speed, &CallTallies::connects38400},
    {"16800", RuleKind::Speed, &CallTallies::connects16800},
};
inline constexpr std::size_t ruleCount = sizeof rules / sizeof rules[0];

// The texts a line holds: bit i for rules[i].
using TextSet = std::uint32_t;

// What the rule texts must be, for the fast ways' tables. Each fails the
// build when broken, with these words:
// - fewer than 32 rules: a text set keeps a bit for "no winner";
// - 3 to 16 characters, none of them a CR, LF, Ctrl-Z or NUL;
// - no two texts beginning with the same two characters (the block walk
//   confirms a start by the one text its first pair can begin);
// further, found only when the tables are built: a hash that gives each first
// pair a slot of its own among 128 (analysis/rule_slots.h: raise slotBits),
// and for the portable matcher (analysis/matcher_portable.cpp) at most 4 texts
// around one character pair and at most 128 distinct lists of them.
inline constexpr std::size_t shortestAllowedText = 3;
inline constexpr std::size_t longestAllowedText = 16;
static_assert(ruleCount < 32, "at most 31 rules: a text set keeps a bit for no winner");

constexpr bool textsAreAllowed() {
    for (const Rule& rule : rules) {
        if (rule.text.size() < shortestAllowedText || rule.text.size() > longestAllowedText)
            return false;
        for (char c : rule.text)
            if (c == '\r' || c == '\n' || c == '\x1a' || c == '\0') return false;
    }
    return true;
}
static_assert(textsAreAllowed(),
              "a rule text has 3 to 16 characters, none of them a CR, LF, Ctrl-Z or NUL");

constexpr bool firstPairsAreDistinct() {
    for (std::size_t i = 0; i < ruleCount; ++i)
        for (std::size_t j = i + 1; j < ruleCount; ++j)
            if (rules[i].text.substr(0, 2) == rules[j].text.substr(0, 2)) return false;
    return true;
}
static_assert(firstPairsAreDistinct(), "two rule texts begin with the same two characters");

constexpr TextSet textsOfKind(RuleKind kind) {
    TextSet set = 0;
    for (std::size_t i = 0; i < ruleCount; ++i)
        if (rules[i].kind == kind) set |= TextSet{1} << i;
    return set;
}
inline constexpr TextSet keywordTexts = textsOfKind(RuleKind::Keyword);
inline constexpr TextSet rateMarkerTexts = textsOfKind(RuleKind::RateMarker);
inline constexpr TextSet speedTexts = textsOfKind(RuleKind::Speed);

// The lowest bit of a set then is the text listed first, which is what the
// priority of the keyword chain and of the speed rule needs.
constexpr bool kindsStandInOrder() {
    for (std::size_t i = 1; i < ruleCount; ++i)
        if (rules[i].kind < rules[i - 1].kind) return false;
    return true;
}
static_assert(kindsStandInOrder(), "keywords, then rate markers, then speeds");

inline constexpr std::size_t shortestRuleText = [] {
    std::size_t n = rules[0].text.size();
    for (const Rule& rule : rules)
        if (rule.text.size() < n) n = rule.text.size();
    return n;
}();
inline constexpr std::size_t longestRuleText = [] {
    std::size_t n = 0;
    for (const Rule& rule : rules)
        if (rule.text.size() > n) n = rule.text.size();
    return n;
}();

} // namespace tally
