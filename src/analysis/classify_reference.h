// Internal: the rules read literally, kept so that the tests can check
// the fast classifyLine against it line by line.
#pragma once

#include "analysis/tallies.h"

#include <string_view>

namespace tally {

// The keyword chain as fifteen ordered substring searches, then the connect-
// rate rule as two more, then countConnectSpeed's seven.
void classifyLineReference(CallTallies& tallies, std::string_view line);

} // namespace tally
