// One run of the program, from the banner to the exit code.
#pragma once

#include "platform/platform.h"
#include "run/bbs_name.h"

#include <string>
#include <string_view>

namespace tally {

class Io;

// The whole run; returns the exit code. Arguments play no part. A report
// may not be written over `programPath`, the running program's file.
int runTally(const Platform& platform, const std::string& programPath = {});

// True when a standard text file of that name can be opened for reading.
// Never stops the run for the open itself. The name is taken as it stands.
bool canOpen(Io& io, std::string_view name);

} // namespace tally
