// The portable matcher: finds which of the rule table's texts a line holds,
// one line at a time, with a table of character pairs at every third
// position. The general way of the scan uses it, and so does the portable
// fast way (analysis/fast_way.h) in its own loop; the rules that turn the
// texts into counts (analysis/classify.h) do not depend on how they were
// found.
#pragma once

#include "analysis/rules.h"

#include <string_view>

namespace tally {

// Every rule text that stands anywhere in the line; reads no byte outside it
// and allocates nothing.
TextSet findTexts(std::string_view line);

} // namespace tally
