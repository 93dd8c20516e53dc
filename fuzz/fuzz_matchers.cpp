// The portable matcher against the rules read literally: the input is a run
// of lines (split at LF, each cut to 255 characters, as the reader hands them
// on), and for each the tallies must be those of the reference classifier.
// Then the input is scanned whole as a caller log, in CR and in LF mode, by
// every fast way this CPU runs, by the block walk with the byte filter and by
// the line-at-a-time reading, read ahead by sizes the input chooses: each
// must give what the model of the line rules and the reference classifier
// give.
#include "analysis/classify.h"
#include "analysis/fast_way.h"
#include "analysis/scan.h"
#include "check.h"
#include "classify_reference.h"
#include "share/io.h"
#include "support/byte_filter.h"
#include "support/fake_platform.h"
#include "support/scanned_log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace tally;

namespace {

bool sameTallies(const CallTallies& a, const CallTallies& b) {
    return tallyDifferences(a, b).empty();
}

void checkLine(std::string_view text) {
    // In a block of exactly its size, so that a read beyond it is seen.
    std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
    if (!text.empty()) std::memcpy(exact.get(), text.data(), text.size());
    const std::string_view line(exact.get(), text.size());

    CallTallies reference;
    classifyLineReference(reference, line);
    CallTallies found;
    classifyLine(found, line);
    CHECK(sameTallies(found, reference));
}

CallTallies scanned(const std::string& log, std::size_t aheadSize, const FastWay* way) {
    const ScannedLog scanned = scannedLog(log, aheadSize, way);
    CHECK(scanned.pendingError == 0);
    return scanned.tallies;
}

void checkLog(const std::string& log, std::size_t chosenSize) {
    const CallTallies expected = modelledLog(log);
    std::vector<const FastWay*> ways = {nullptr, &byteWay, &portableWay};
    if (const FastWay* avx2 = avx2Way()) ways.push_back(avx2);
    for (std::size_t size : {chosenSize, std::size_t{64}, std::size_t{65536}})
        for (const FastWay* way : ways)
            CHECK(sameTallies(scanned(log, size, way), expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(start, end - start);
        checkLine(line.substr(0, 255));
        start = end + 1;
    }
    // The read-ahead size from the first two bytes: 1 to 65,536.
    const std::size_t chosenSize =
        1 + (size >= 2 ? (std::size_t{bytes[0]} | std::size_t{bytes[1]} << 8) : 0);
    const std::string log(input);
    checkLog(log, chosenSize);
    checkLog("first\n" + log, chosenSize);
    checkLog("first\r\n" + log, chosenSize);
    return 0;
}
