// A whole caller log scanned on the fake platform, for the tests and the
// matcher fuzzer that compare the ways of reading it.
#pragma once

#include "analysis/classify.h"
#include "analysis/fast_way.h"
#include "analysis/scan.h"
#include "classify_reference.h"
#include "line_model.h"
#include "share/io.h"
#include "support/fake_platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tally {

struct NoListener : ScanListener {
    void afterFirstLine() override {}
};

struct ScannedLog {
    CallTallies tallies;
    std::uint16_t pendingError = 0;
};

// The log read ahead `aheadSize` bytes a fill (0: no read-ahead block), with
// the given fast way, or line at a time for none.
inline ScannedLog scannedLog(const std::string& log, std::size_t aheadSize, const FastWay* way) {
    FakePlatform fake;
    fake.readAheadSize = aheadSize;
    fake.files["CALLERS.LOG"] = log;
    Io io(fake);
    NoListener listener;
    ScannedLog scanned;
    scanCallerLogWith(way, io, "CALLERS.LOG", scanned.tallies, listener);
    scanned.pendingError = io.pendingError;
    return scanned;
}

// What the model of the line rules and the literal classifier make of it.
inline CallTallies modelledLog(const std::string& log) {
    CallTallies tallies;
    const std::vector<std::string> lines = test::logLines(log);
    if (!lines.empty()) tallies.firstLogDate = logDateOf(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i)
        classifyLineReference(tallies, lines[i]);
    pickMostReadBulletin(tallies);
    pickMostUsedDoor(tallies);
    return tallies;
}

} // namespace tally
