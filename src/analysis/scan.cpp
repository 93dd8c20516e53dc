#include "analysis/scan.h"

#include "analysis/block_filter.h"
#include "analysis/block_walk.h"
#include "analysis/classify.h"
#include "analysis/line_credit.h"
#include "analysis/matcher.h"
#include "share/check_segments.h"
#include "share/text_file.h"

#include <array>
#include <cstring>

namespace tally {

namespace {
constexpr std::uint16_t segment = checkSegment::scan;

// The lines of the block from its position one at a time, while each ends
// in it before any Ctrl-Z: a CR followed by a byte, so that its LF is known,
// or in LF mode an LF. The position is left at the first line that does not;
// its Ctrl-Z, or the line across the block's edge, goes the general way.
void walkLines(ReadAhead& ahead, bool lineFeedEnds, BlockCredit& credit) {
    const unsigned char* const block = reinterpret_cast<const unsigned char*>(ahead.block);
    const unsigned char* const p = block + ahead.pos;
    const unsigned char* const end = block + ahead.end;
    // The lines end before the first Ctrl-Z; one that ends at it is left.
    const unsigned char* const textEnd = block + textLayer::textEndOf(ahead);
    ahead.pos = static_cast<std::size_t>(
        walkLinesByPairs(block, p, textEnd, end, lineFeedEnds, credit) - block);
}

} // namespace

void scanCallerLogWith(const BlockFilter* filter, Io& io, std::string_view path,
                       CallTallies& tallies, ScanListener& listener) {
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

    const auto find = chosenMatcher().find;
    BlockCredit credit;
    blockWalk::Space space;
    bool done;
    do {
        // The lines that end in the read-ahead block, from the filter's walk
        // over it (or, with lineWalk, one at a time in CR mode); the one
        // across its edge, every line where the block cannot be walked, and
        // every line without a filter, in the general way (which the block,
        // holding the text buffer's bytes again, also serves in place).
        if (ReadAhead* ahead = blockInPlace(log); ahead && filter) {
            if (filter->walk) {
                if (filter->walk(*ahead, log.lineFeedEnds, tallies, credit, space)) break;
            } else {
                walkLines(*ahead, log.lineFeedEnds, credit);
                // Before the block is read again: the tails lie in it.
                settleBlock(tallies, reinterpret_cast<const unsigned char*>(ahead->block), credit);
            }
        }
        std::string_view text = readLineInPlace(log, line);
        io.check({segment, 0x0030});
        classifyFound(tallies, text, find(text));
        done = atEnd(log);
        io.check({segment, 0x0040});
    } while (!done);

    closeFile(log);
    io.check({segment, 0x0050});
    pickMostReadBulletin(tallies);
    pickMostUsedDoor(tallies);
}

void scanCallerLog(Io& io, std::string_view path, CallTallies& tallies, ScanListener& listener) {
    scanCallerLogWith(chosenFilter(), io, path, tallies, listener);
}

} // namespace tally
