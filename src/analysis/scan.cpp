#include "analysis/scan.h"

#include "analysis/classify.h"
#include "analysis/fast_way.h"
#include "share/check_segments.h"
#include "share/text_file.h"

namespace tally {

namespace {
constexpr std::uint16_t segment = checkSegment::scan;
} // namespace

void scanCallerLogWith(const FastWay* fast, Io& io, std::string_view path, CallTallies& tallies,
                       ScanListener& listener) {
    TextFile log(io);
    assignShared(log, path);
    openForReading(log);
    io.check({segment, 0x0010});
    resetTallies(tallies);

    LineText line;
    // The first line only dates the report; none of it is counted.
    readLine(log, line);
    io.check({segment, 0x0020});
    tallies.firstLogDate = logDateOf(line.view());
    listener.afterFirstLine();

    // Every further line is classified. The fast way counts those that end
    // in the read-ahead block; the one across its edge, and every line where
    // the block cannot be taken in place, are read and classified one at a
    // time.
    FastSpace space;
    bool done;
    do {
        if (ReadAhead* ahead = blockInPlace(log); ahead && fast) {
            if (fast->creditBlock(*ahead, log.lineFeedEnds, tallies, space)) break;
        }
        const std::string_view text = readLineInPlace(log, line);
        io.check({segment, 0x0030});
        classifyLine(tallies, text);
        done = atEnd(log);
        io.check({segment, 0x0040});
    } while (!done);

    closeFile(log);
    io.check({segment, 0x0050});
    pickMostReadBulletin(tallies);
    pickMostUsedDoor(tallies);
}

void scanCallerLog(Io& io, std::string_view path, CallTallies& tallies, ScanListener& listener) {
    scanCallerLogWith(&chosenWay(), io, path, tallies, listener);
}

} // namespace tally
