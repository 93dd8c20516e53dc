// Everything one pass over the caller log produces: the event
// counters, the bulletin and door hit tables, their two winners, and the date
// of the first log line.
#pragma once

#include "share/counted_text.h"

#include <cstddef>
#include <cstdint>

namespace tally {

struct CallTallies {
    // The signed 32-bit members, in their fixed declaration order.
    std::int32_t filesDownloaded = 0; // "Downloaded"
    std::int32_t filesUploaded = 0;   // "Uploaded"
    std::int32_t messagesDeleted = 0; // "Message "
    std::int32_t ansiSelected = 0;    // "ANSI"
    std::int32_t callers = 0;         // "CALLER #"
    std::int32_t doorsUsed = 0;       // "Executed"
    std::int32_t chatsRequested = 0;  // "Requested"
    std::int32_t errorCorrection = 0; // "Error Correction"
    std::int32_t connects1200 = 0;
    std::int32_t connects2400 = 0;
    std::int32_t connects9600 = 0;
    std::int32_t connects19200 = 0;
    std::int32_t connects14400 = 0;
    std::int32_t connects38400 = 0;
    std::int32_t connects16800 = 0;
    std::int32_t passwordFailures = 0;  // "Password"
    std::int32_t localLogOns = 0;       // "LOCAL"
    std::int32_t bulletinsRead = 0;     // "Bulletin"
    std::int32_t nonPublicMessages = 0; // "Non-Publ"
    std::int32_t mostReadBulletin = 0;  // result: 1..99, or 0 for none
    std::int32_t newUsers = 0;          // "NEW USER"
    std::int32_t droppedCarriers = 0;   // "Improper"
    std::int32_t commentsToSysop = 0;   // "Comment"

    // Set by the scan from the first log line; at most 8 characters.
    LineText firstLogDate;

    // Hits per bulletin number; only the indexes 1..99 are used. Widened to
    // 32 bits, so an entry never wraps.
    std::int32_t bulletinHits[100] = {};
    // Hits per door letter, index letter - 'A'. Also widened to 32 bits.
    std::int32_t doorHits[26] = {};
    // Result: the door letter 'A'..'Z' with the most hits, or 0 for none.
    char mostUsedDoor = 0;
};

// Every counter of CallTallies with its name, in declaration order: the one
// list that tests and fuzzers compare tallies by. A counter added to the
// record but not here fails the check below.
struct NamedCounter {
    const char* name;
    std::int32_t CallTallies::*member;
};
inline constexpr NamedCounter counterList[] = {
    {"filesDownloaded", &CallTallies::filesDownloaded},
    {"filesUploaded", &CallTallies::filesUploaded},
    {"messagesDeleted", &CallTallies::messagesDeleted},
    {"ansiSelected", &CallTallies::ansiSelected},
    {"callers", &CallTallies::callers},
    {"doorsUsed", &CallTallies::doorsUsed},
    {"chatsRequested", &CallTallies::chatsRequested},
    {"errorCorrection", &CallTallies::errorCorrection},
    {"connects1200", &CallTallies::connects1200},
    {"connects2400", &CallTallies::connects2400},
    {"connects9600", &CallTallies::connects9600},
    {"connects19200", &CallTallies::connects19200},
    {"connects14400", &CallTallies::connects14400},
    {"connects38400", &CallTallies::connects38400},
    {"connects16800", &CallTallies::connects16800},
    {"passwordFailures", &CallTallies::passwordFailures},
    {"localLogOns", &CallTallies::localLogOns},
    {"bulletinsRead", &CallTallies::bulletinsRead},
    {"nonPublicMessages", &CallTallies::nonPublicMessages},
    {"mostReadBulletin", &CallTallies::mostReadBulletin},
    {"newUsers", &CallTallies::newUsers},
    {"droppedCarriers", &CallTallies::droppedCarriers},
    {"commentsToSysop", &CallTallies::commentsToSysop},
};
inline constexpr std::size_t counterCount = sizeof counterList / sizeof counterList[0];
// The counters fill the record up to the first log date, so one more counter
// there without its entry above, or an entry too many, does not build.
static_assert(offsetof(CallTallies, firstLogDate) == counterCount * sizeof(std::int32_t),
              "every counter of CallTallies needs its entry in counterList");

// Adds one to a counter or a hit-table entry; one that has reached the
// largest 32-bit value stays there rather than wrap to a negative count.
inline void addOne(std::int32_t& counter) {
    if (counter != INT32_MAX) ++counter;
}

// Sets every counter, both tables and both winners to 0; firstLogDate stays.
void resetTallies(CallTallies& tallies);

// mostReadBulletin := the bulletin 1..99 with the most hits; the lowest number
// among equal maxima; 0 when no entry is positive.
void pickMostReadBulletin(CallTallies& tallies);

// mostUsedDoor := the letter 'A'..'Z' with the most hits; the letter nearest
// to 'A' among equal maxima; 0 when no entry is positive.
void pickMostUsedDoor(CallTallies& tallies);

// The hits of a door letter; 0 for any character outside 'A'..'Z'.
std::int32_t doorHitsOf(const CallTallies& tallies, char letter);

// The hits of a bulletin number; 0 for any number outside 1..99.
std::int32_t bulletinHitsOf(const CallTallies& tallies, std::int32_t number);

} // namespace tally
