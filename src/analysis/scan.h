// The one pass over the caller log.
#pragma once

#include "analysis/tallies.h"

#include <string>
#include <string_view>

namespace tally {

class Io;
struct FastWay;

// Told once, after the log's first line has been read and before any other.
class ScanListener {
  public:
    virtual void afterFirstLine() = 0;

  protected:
    ~ScanListener() = default;
};

// Reads the caller log at `path` from its first line to its end and fills
// the tallies, with the fast way chosen for this run (analysis/fast_way.h).
void scanCallerLog(Io& io, std::string_view path, CallTallies& tallies, ScanListener& listener);

// The same with the given fast way, or with none: then every line is read and
// classified one at a time, the general way (the tests' second reading).
void scanCallerLogWith(const FastWay* fast, Io& io, std::string_view path, CallTallies& tallies,
                       ScanListener& listener);

} // namespace tally
