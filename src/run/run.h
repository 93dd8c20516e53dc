// One run of the program, from the banner to the exit code.
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace tally {

class Io;

// The whole run; returns the exit code. Of the arguments only --help (-h),
// --version and --preview mean something; any other argument that begins
// with '-' is refused (2) before anything is opened, and the rest are
// ignored, so that a BBS event that passes some runs as always. A report may
// not be written over `programPath`, the running program's file.
int runTally(const Platform& platform, const std::vector<std::string>& args = {},
             const std::string& programPath = {});

// True when a standard text file of that name can be opened for reading.
// Never stops the run for the open itself. The name is taken as it stands.
bool canOpen(Io& io, std::string_view name);

} // namespace tally
