// The matcher: finds which of the rule table's texts a line holds. The rules
// that turn those texts into counts (analysis/classify.h) do not depend on
// how they were found. Several versions give the same answer; the first one
// that the CPU runs is chosen once, at the first line.
#pragma once

#include "analysis/rules.h"

#include <cstddef>
#include <string_view>

namespace tally {

struct Matcher {
    const char* name;
    // Every rule text that stands anywhere in the line; reads no byte
    // outside it and allocates nothing.
    TextSet (*find)(std::string_view line);
};

// The version for every CPU: a table of character pairs at every third
// position.
extern const Matcher portableMatcher;

// The versions built into this program that the CPU can run, in the order of
// choice; the portable one is always there.
std::size_t usableMatchers(const Matcher* (&list)[4]);

// The first usable one, unless the environment variable TALLY_MATCHER names
// another usable one (for measurements: "portable", "ssse3", "avx2").
const Matcher& chosenMatcher();

// For the CPU-specific files: the version each adds, or nullptr where it is
// not built or the CPU cannot run it.
const Matcher* avx2Matcher();
const Matcher* ssse3Matcher();

} // namespace tally
