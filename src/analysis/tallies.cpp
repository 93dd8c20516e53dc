/*
 * Clears the tallies before a pass and, after the last line, picks the two winners from the hit
 * tables. A pick reads only the totals present when it runs, so it must follow the counting.
 */
#include "analysis/tallies.h"

#include <cstddef>

namespace tally {

// The counters lie one after another, in their fixed order.
static_assert(offsetof(CallTallies, filesDownloaded) == 0);
static_assert(offsetof(CallTallies, commentsToSysop) == 22 * sizeof(std::int32_t));
static_assert(offsetof(CallTallies, mostReadBulletin) == 19 * sizeof(std::int32_t));

void resetTallies(CallTallies& tallies) {
    // The fresh record assigned below would blank the date too, so it is carried across.
    LineText kept = tallies.firstLogDate;
    tallies = CallTallies{};
    tallies.firstLogDate = kept;
}

void pickMostReadBulletin(CallTallies& tallies) {
    std::int32_t best = 0;
    std::int32_t choice = 0;
    for (std::int32_t n = 1; n <= 99; ++n) {
        // Strictly greater, so with 5 hits each for 3 and 8 the choice stays 3.
        if (tallies.bulletinHits[n] > best) {
            best = tallies.bulletinHits[n];
            choice = n;
        }
    }
    tallies.mostReadBulletin = choice;
}

void pickMostUsedDoor(CallTallies& tallies) {
    std::int32_t best = 0;
    char choice = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (tallies.doorHits[letter - 'A'] > best) {
            best = tallies.doorHits[letter - 'A'];
            choice = letter;
        }
    }
    tallies.mostUsedDoor = choice;
}

std::int32_t doorHitsOf(const CallTallies& tallies, char letter) {
    // Letters that pass give an index from 0 to 25.
    if (letter < 'A' || letter > 'Z') return 0;
    return tallies.doorHits[letter - 'A'];
}

std::int32_t bulletinHitsOf(const CallTallies& tallies, std::int32_t number) {
    if (number < 1 || number > 99) return 0;
    return tallies.bulletinHits[number];
}

} // namespace tally
