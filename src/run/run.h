// One run of the program, from the banner to the exit code.
#pragma once

#include "platform/platform.h"
#include "run/bbs_name.h"

#include <string_view>

namespace tally {

class Io;

// The whole run; returns the exit code. Arguments play no part.
int runTally(const Platform& platform);

// True when a standard text file of that name can be opened for reading.
// Never stops the run for the open itself. The name is taken as it stands.
bool canOpen(Io& io, std::string_view name);

} // namespace tally
