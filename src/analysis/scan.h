// The one pass over the caller log.
#pragma once

#include "analysis/tallies.h"

#include <string>
#include <string_view>

namespace tally {

class Io;
struct BlockFilter;

// Told once, after the log's first line has been read and before any other.
class ScanListener {
  public:
    virtual void afterFirstLine() = 0;

  protected:
    ~ScanListener() = default;
};

// Reads the caller log at `path` from its first line to its end and fills
// the tallies.
// With the block filter this CPU runs, or line at a time where it has none.
void scanCallerLog(Io& io, std::string_view path, CallTallies& tallies, ScanListener& listener);

// The same with the given block filter, or with none: then every line is read
// and matched one at a time, the general way (the tests' second reading).
void scanCallerLogWith(const BlockFilter* filter, Io& io, std::string_view path,
                       CallTallies& tallies, ScanListener& listener);

} // namespace tally
