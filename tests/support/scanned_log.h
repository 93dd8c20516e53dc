// A whole caller log scanned on the fake platform, for the tests and the
// matcher fuzzer that compare the ways of reading it.
#pragma once

#include "analysis/block_filter.h"
#include "analysis/scan.h"
#include "share/io.h"
#include "support/fake_platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tally {

struct NoListener : ScanListener {
    void afterFirstLine() override {}
};

struct ScannedLog {
    CallTallies tallies;
    std::uint16_t pendingError = 0;
};

// The log read ahead `aheadSize` bytes a fill (0: no read-ahead block), with
// the given block filter, or line at a time for none.
inline ScannedLog scannedLog(const std::string& log, std::size_t aheadSize,
                             const BlockFilter* filter) {
    FakePlatform fake;
    fake.readAheadSize = aheadSize;
    fake.files["CALLERS.LOG"] = log;
    Io io(fake);
    NoListener listener;
    ScannedLog scanned;
    scanCallerLogWith(filter, io, "CALLERS.LOG", scanned.tallies, listener);
    scanned.pendingError = io.pendingError;
    return scanned;
}

} // namespace tally
