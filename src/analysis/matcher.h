// The matcher: finds which of the rule table's texts a line holds, one line
// at a time. The scan uses it for the lines that its block walk leaves to the
// general path (the first, those across a block edge); the rules that turn
// the texts into counts (analysis/classify.h) do not depend on how they were
// found.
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

struct BlockCredit;

// The lines of a read-ahead block one at a time, for the CPUs without a block
// filter (analysis/scan.cpp): credits each line from `from` that ends before
// textEnd in a CR with a byte after it before end (its LF is then known), or
// where LF ends lines in an LF, and returns the start of the first line that
// does not. The texts are the portable matcher's, found
// in the walk's own loop; a line with room after it in the block has each
// candidate compared as data rather than through a call.
const unsigned char* walkLinesByPairs(const unsigned char* block, const unsigned char* from,
                                      const unsigned char* textEnd, const unsigned char* end,
                                      bool lineFeedEnds, BlockCredit& credit);

// The versions built into this program, in the order of choice: since the
// block walk takes nearly every line, only the portable one is left.
std::size_t usableMatchers(const Matcher* (&list)[4]);

// The first usable one.
const Matcher& chosenMatcher();

} // namespace tally
