// Every matcher that this CPU runs, against the rules read literally: the
// input is a run of lines (split at LF, each cut to 255 characters, as the
// reader hands them on), and for each the tallies of every matcher, and of
// the chosen one, must be those of the reference classifier.
#include "analysis/classify.h"
#include "analysis/matcher.h"
#include "check.h"
#include "classify_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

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
    CallTallies chosen;
    classifyLine(chosen, line);
    CHECK(sameTallies(chosen, reference));
    const Matcher* matchers[4] = {};
    const std::size_t n = usableMatchers(matchers);
    for (std::size_t i = 0; i < n; ++i) {
        CallTallies found;
        classifyFound(found, line, matchers[i]->find(line));
        CHECK(sameTallies(found, reference));
    }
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
    return 0;
}
