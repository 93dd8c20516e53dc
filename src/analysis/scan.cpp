#include "analysis/scan.h"

#include "analysis/classify.h"
#include "analysis/matcher.h"
#include "share/text_file.h"

namespace tally {

namespace {
constexpr std::uint16_t segment = 0x0003;
}

void scanCallerLog(Io& io, std::string_view path, CallTallies& tallies, ScanListener& listener) {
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
    bool done;
    do {
        // Classified where it lies, mostly in the platform's read-ahead block.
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

} // namespace tally
