// The matcher on lines of each length from 0 to 90 that end just before, or
// start just after, a page that may not be read: a matcher that reads one
// byte outside its line faults here, and what it finds there is each text
// that the line holds.
#include "analysis/matcher.h"
#include "analysis/rules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace tally;

namespace {

// Three pages, the first and the last of which fault when touched.
struct GuardedPage {
    std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    char* base = static_cast<char*>(
        ::mmap(nullptr, 3 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    GuardedPage() {
        if (base == MAP_FAILED) return;
        ::mprotect(base, size, PROT_NONE);
        ::mprotect(base + 2 * size, size, PROT_NONE);
    }
    ~GuardedPage() {
        if (base != MAP_FAILED) ::munmap(base, 3 * size);
    }
    // The line copied to the end of the readable page, or to its start.
    std::string_view place(const std::string& line, bool atEnd) {
        char* at = atEnd ? base + 2 * size - line.size() : base + size;
        line.copy(at, line.size());
        return {at, line.size()};
    }
};

TEST(MatcherEdges, NoByteOutsideTheLineIsRead) {
    GuardedPage page;
    ASSERT_NE(page.base, MAP_FAILED);
    // Rule texts one after another, so that every cut ends or starts inside one.
    std::string texts;
    for (const Rule& rule : rules)
        texts.append(rule.text);
    while (texts.size() < 200)
        texts += texts;
    std::mt19937 random(90);
    for (std::size_t length = 0; length <= 90; ++length) {
        std::string noise(length, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        const std::string lines[] = {std::string(length, 'x'), texts.substr(0, length),
                                     texts.substr(texts.size() - length), noise};
        for (const std::string& line : lines) {
            TextSet expected = 0;
            for (std::size_t t = 0; t < ruleCount; ++t)
                if (line.find(rules[t].text) != std::string::npos) expected |= TextSet{1} << t;
            for (bool atEnd : {true, false})
                EXPECT_EQ(findTexts(page.place(line, atEnd)), expected)
                    << "length " << length << (atEnd ? " at the end" : " at the start");
        }
    }
}

} // namespace
