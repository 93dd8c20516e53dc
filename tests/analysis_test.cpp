// The analysis module: the call tallies, the line classification against a literal reference,
// logDateOf, and the scan's fast ways against the line-at-a-time reading and the model of the
// line rules.
#include "analysis/classify.h"
#include "analysis/fast_way.h"
#include "analysis/scan.h"
#include "analysis/tallies.h"
#include "classify_reference.h"
#include "settings/config.h"
#include "share/io.h"
#include "support/byte_filter.h"
#include "support/fake_platform.h"
#include "support/random.h"
#include "support/scanned_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tally;

namespace {

using Counter = std::int32_t CallTallies::*;

const auto& counters = counterList;

std::string differences(const CallTallies& a, const CallTallies& b) {
    return tallyDifferences(a, b);
}

// A line shown so that control bytes and bytes above 127 can be read.
std::string shown(std::string_view line) {
    std::string out;
    for (char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127 && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Call tallies: the record and the winners.

TEST(CallTallies, StartsZeroed) {
    CallTallies t;
    for (const auto& c : counters)
        EXPECT_EQ(t.*c.member, 0) << c.name;
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(t.bulletinHits[n], 0);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(t.doorHits[i], 0);
    EXPECT_EQ(t.mostUsedDoor, 0);
    EXPECT_EQ(t.firstLogDate.length, 0);
}

TEST(CallTallies, CountersAreThirtyTwoBitsInDeclarationOrder) {
    static_assert(sizeof(CallTallies::callers) == 4);
    static_assert(sizeof(CallTallies::bulletinHits[0]) == 4);
    static_assert(sizeof(CallTallies::doorHits) == std::size_t{26} * 4);
    static_assert(sizeof(CallTallies::bulletinHits) == std::size_t{100} * 4);
    CallTallies t;
    const char* base = reinterpret_cast<const char*>(&t);
    for (std::size_t i = 0; i < std::size(counters); ++i) {
        const char* at = reinterpret_cast<const char*>(&(t.*counters[i].member));
        EXPECT_EQ(at - base, static_cast<std::ptrdiff_t>(i * 4)) << counters[i].name;
    }
}

TEST(CallTallies, ResetClearsEverythingButTheFirstLogDate) {
    CallTallies t;
    std::int32_t v = 1;
    for (const auto& c : counters)
        t.*c.member = v++;
    for (int n = 0; n < 100; ++n)
        t.bulletinHits[n] = 1000 + n;
    for (int i = 0; i < 26; ++i)
        t.doorHits[i] = 2000 + i;
    t.mostUsedDoor = 'Q';
    t.firstLogDate.assign("01-02-93");

    resetTallies(t);

    CallTallies expected;
    expected.firstLogDate.assign("01-02-93");
    EXPECT_EQ(differences(t, expected), "");
}

// The winner chosen from hit tables: only a strictly greater count replaces
// the choice, so among equal counts the lowest number or letter wins.
TEST(MostReadBulletin, ChoiceTable) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::int32_t>> hits; // bulletin, hits
        std::int32_t winner;
        std::int32_t winnerHits; // as the report reads them
    } cases[] = {
        {"none credited", {}, 0, 0},
        {"lowest number wins a tie", {{7, 5}, {3, 5}, {1, 4}, {99, 4}}, 3, 5},
        {"a strictly greater later entry wins", {{3, 5}, {50, 6}}, 50, 6},
        {"only 99", {{99, 1}}, 99, 1},
        {"a single hit", {{42, 1}}, 42, 1},
        {"entry 0 and negative entries never win", {{0, 1000}, {5, -3}}, 0, 0},
        {"counts beyond 16 bits", {{2, 40000}, {1, 32767}}, 2, 40000},
    };
    for (const auto& c : cases) {
        CallTallies t;
        t.mostReadBulletin = 55; // whatever was there before
        for (auto [number, hits] : c.hits)
            t.bulletinHits[number] = hits;
        pickMostReadBulletin(t);
        EXPECT_EQ(t.mostReadBulletin, c.winner) << c.what;
        // The whole 32-bit value is the number: nothing in its upper half.
        EXPECT_EQ(static_cast<std::uint32_t>(t.mostReadBulletin),
                  static_cast<std::uint32_t>(c.winner))
            << c.what;
        if (c.winner) {
            EXPECT_EQ(bulletinHitsOf(t, c.winner), c.winnerHits) << c.what;
        }
    }
}

TEST(MostUsedDoor, ChoiceTable) {
    struct Case {
        const char* what;
        std::vector<std::pair<char, std::int32_t>> hits; // door letter, hits
        char winner;
        std::int32_t winnerHits; // as the report reads them
    } cases[] = {
        {"none credited", {}, 0, 0},
        {"letter nearest to A wins a tie", {{'K', 9}, {'C', 9}, {'A', 8}}, 'C', 9},
        {"only Z", {{'Z', 1}}, 'Z', 1},
        {"a single hit", {{'M', 1}}, 'M', 1},
        {"counts beyond 16 bits", {{'B', 32767}, {'D', 32768}}, 'D', 32768},
    };
    for (const auto& c : cases) {
        CallTallies t;
        t.mostUsedDoor = 'X'; // whatever was there before
        for (auto [letter, hits] : c.hits)
            t.doorHits[letter - 'A'] = hits;
        pickMostUsedDoor(t);
        EXPECT_EQ(t.mostUsedDoor, c.winner) << c.what;
        if (c.winner) {
            EXPECT_EQ(doorHitsOf(t, c.winner), c.winnerHits) << c.what;
        }
    }
}

TEST(HitAccessors, OutsideTheTablesGiveZero) {
    CallTallies t;
    for (int i = 0; i < 26; ++i)
        t.doorHits[i] = i + 1;
    for (int n = 0; n < 100; ++n)
        t.bulletinHits[n] = n + 1;
    EXPECT_EQ(doorHitsOf(t, 'A'), 1);
    EXPECT_EQ(doorHitsOf(t, 'Z'), 26);
    EXPECT_EQ(doorHitsOf(t, 0), 0);
    EXPECT_EQ(doorHitsOf(t, '@'), 0);
    EXPECT_EQ(doorHitsOf(t, '['), 0);
    EXPECT_EQ(doorHitsOf(t, 'a'), 0);
    EXPECT_EQ(doorHitsOf(t, static_cast<char>(200)), 0);
    EXPECT_EQ(bulletinHitsOf(t, 1), 2);
    EXPECT_EQ(bulletinHitsOf(t, 99), 100);
    EXPECT_EQ(bulletinHitsOf(t, 0), 0);
    EXPECT_EQ(bulletinHitsOf(t, 100), 0);
    EXPECT_EQ(bulletinHitsOf(t, -1), 0);
}

// ---------------------------------------------------------------------------
// Line classification: a table of lines and what each raises, in both implementations.

struct LineCase {
    std::string line;
    std::vector<Counter> raised; // each by exactly 1
    char door = 0;               // the door letter credited, or 0
    int bulletin = 0;            // the bulletin credited, or 0
};

CallTallies expectedFor(const LineCase& c) {
    CallTallies t;
    for (Counter m : c.raised)
        t.*m += 1;
    if (c.door) t.doorHits[c.door - 'A'] += 1;
    if (c.bulletin) t.bulletinHits[c.bulletin] += 1;
    return t;
}

using CT = CallTallies;

const std::vector<LineCase>& lineCases() {
    static const std::vector<LineCase> cases = {
        // Nothing.
        {"", {}},
        {"Nothing to see here", {}},
        {"caller # 12 in lower case", {}},
        {"CALLER 12 without the hash", {}},
        {"CALLER  # two blanks", {}},
        {"Read Message", {}}, // "Message" without its blank, at the end
        {"Message", {}},
        {"local ansi password comment executed", {}},
        // Each keyword alone.
        {"CALLER # 1234", {&CT::callers}},
        {"LOCAL", {&CT::localLogOns}},
        {"Bad Password entered", {&CT::passwordFailures}},
        {"Comment to sysop", {&CT::commentsToSysop}},
        {"Executed DOOR X", {&CT::doorsUsed}},
        {"Error Correction: on", {&CT::errorCorrection}},
        {"Downloaded FILE.ZIP", {&CT::filesDownloaded}},
        {"Uploaded FILE.ZIP", {&CT::filesUploaded}},
        {"Bulletin", {&CT::bulletinsRead}},
        {"Message 17 deleted", {&CT::messagesDeleted}},
        {"Message ", {&CT::messagesDeleted}},
        {"ANSI graphics", {&CT::ansiSelected}},
        {"Chat Requested", {&CT::chatsRequested}},
        {"Non-Public message", {&CT::nonPublicMessages}},
        {"NEW USER: JOE", {&CT::newUsers}},
        {"Improper disconnect", {&CT::droppedCarriers}},
        // Priority: the first in the table's order wins, wherever it stands.
        {"CALLER # 5 LOCAL", {&CT::callers}},
        {"LOCAL CALLER # 5", {&CT::callers}},
        {"Comment Password", {&CT::passwordFailures}},
        {"Password Comment", {&CT::passwordFailures}},
        {"Message Bulletin", {&CT::bulletinsRead}},
        {"Improper NEW USER Non-Publ Requested ANSI Message LOCAL", {&CT::localLogOns}},
        {"Improper NEW USER", {&CT::newUsers}},
        {"Uploaded Downloaded", {&CT::filesDownloaded}},
        {"Downloaded Error Correction", {&CT::errorCorrection}},
        {"ANSI Requested", {&CT::ansiSelected}},
        {"Non-PublNEW USERImproper", {&CT::nonPublicMessages}},
        {"ImproperCALLER #", {&CT::callers}},
        {"CALLER #LOCALPasswordCommentExecutedError CorrectionDownloadedUploaded"
         "BulletinMessage ANSIRequestedNon-PublNEW USERImproper",
         {&CT::callers}},
        // Keywords overlapping one another.
        {"CALLOCAL", {&CT::localLogOns}},
        {"CALLER CALLER #", {&CT::callers}},
        {"MessageMessage ", {&CT::messagesDeleted}},
        {"BulletiBulletin", {&CT::bulletinsRead}},
        // Partial keywords at the end of the line.
        {"xx CALLER ", {}},
        {"xx Error Correctio", {}},
        {"xx Non-Pub", {}},
        // Connect rates.
        {"CALLER # 9 at 2400 baud.", {&CT::callers, &CT::connects2400}},
        {"Connect 2400 baud", {}},
        {"Connect 2400 Baud.", {}},
        {"2400 BPS", {}},
        {"2400bps", {&CT::connects2400}},
        {"baud. 38400 2400", {&CT::connects2400}},
        {"38400 bps", {&CT::connects38400}},
        {"12000 bps", {&CT::connects1200}},
        {"300 baud.", {}},
        {"bps", {}},
        {"1200 baud.", {&CT::connects1200}},
        {"9600 baud.", {&CT::connects9600}},
        {"14400 baud.", {&CT::connects14400}},
        {"19200 baud.", {&CT::connects19200}},
        {"16800 baud.", {&CT::connects16800}},
        {"16800 14400 baud.", {&CT::connects14400}},
        {"38400 19200 baud.", {&CT::connects19200}},
        {"16800 38400 bps", {&CT::connects38400}},
        {"124009600 bps", {&CT::connects2400}}, // "2400" inside the number
        {"bps 11200", {&CT::connects1200}},
        {"96001200 baud.", {&CT::connects1200}},
        {"240 0 baud.", {}},
        {"LOCAL 9600 baud.", {&CT::localLogOns, &CT::connects9600}},
        {"Executed at 2400 bps", {&CT::doorsUsed, &CT::connects2400}}, // and no 'r'
        // Door rule.
        {"Executed Door B", {&CT::doorsUsed}, 'B'},
        {"Executed door A", {&CT::doorsUsed}, 'A'},
        {"ErnZ Executed Door B", {&CT::doorsUsed}, 'Z'}, // an earlier 'r' decides
        {"Carl Executed Door B", {&CT::doorsUsed}},      // two after it is a blank
        {"Executed door a", {&CT::doorsUsed}},           // lower case: no entry
        {"Executed door 1", {&CT::doorsUsed}},
        {"Executed Dor", {&CT::doorsUsed}},  // 'r' last
        {"Executed Dorx", {&CT::doorsUsed}}, // 'r' last but one
        {"Executed DorxQ", {&CT::doorsUsed}, 'Q'},
        {"Executed rrA", {&CT::doorsUsed}, 'A'},
        {"Executed rAB", {&CT::doorsUsed}, 'B'},
        {"Executed R B", {&CT::doorsUsed}},
        {"Executed door [", {&CT::doorsUsed}},
        {"Executed door @", {&CT::doorsUsed}},
        {std::string("Executed dor\0A", 14), {&CT::doorsUsed}, 'A'},
        {"CALLER # Executed Door B", {&CT::callers}},
        {"Password Executed Door B", {&CT::passwordFailures}},
        {"Executed Door B Error Correction", {&CT::doorsUsed}, 'B'},
        {"Executed Door B at 2400 baud.", {&CT::doorsUsed, &CT::connects2400}, 'B'},
        // Bulletin rule.
        {"Read Bulletin #12", {&CT::bulletinsRead}},
        {"Bulletin .x12 y", {&CT::bulletinsRead}, 0, 12},
        {"Bulletin read. 12 times", {&CT::bulletinsRead}, 0, 12}, // p+1 is the blank
        {"Bulletin .x12 .x13 ", {&CT::bulletinsRead}, 0, 12},
        {"Bulletin .xab .x13 ", {&CT::bulletinsRead}},
        {"Bulletin .. 7 x", {&CT::bulletinsRead}, 0, 7},
        {"Bulletin .x 7 x", {&CT::bulletinsRead}, 0, 7},
        {"Bulletin .x  7 x", {&CT::bulletinsRead}},
        {"Bulletin .x07 x", {&CT::bulletinsRead}, 0, 7},
        {"Bulletin .x1, x", {&CT::bulletinsRead}},
        {"Bulletin .x12", {&CT::bulletinsRead}, 0, 12}, // to the end of the line
        {"Bulletin .x 12", {&CT::bulletinsRead}, 0, 12},
        {"Bulletin .x ", {&CT::bulletinsRead}},
        {"Bulletin text.", {&CT::bulletinsRead}},
        {"Bulletin text.x", {&CT::bulletinsRead}},
        {"Bulletin text.x9", {&CT::bulletinsRead}, 0, 9},
        {"Bulletin text.xy", {&CT::bulletinsRead}},
        {"Bulletin .x99 ", {&CT::bulletinsRead}, 0, 99},
        {"Bulletin .x100 ", {&CT::bulletinsRead}},
        {"Bulletin .x0 ", {&CT::bulletinsRead}},
        {"Bulletin .x-5 ", {&CT::bulletinsRead}},
        {"Bulletin .x+5 ", {&CT::bulletinsRead}, 0, 5},
        {"Bulletin .x$1F ", {&CT::bulletinsRead}, 0, 31},
        {"Bulletin .x$1f ", {&CT::bulletinsRead}, 0, 31},
        {"Bulletin .x$63 ", {&CT::bulletinsRead}, 0, 99},
        {"Bulletin .x$64 ", {&CT::bulletinsRead}},
        {"Bulletin .x+$A ", {&CT::bulletinsRead}, 0, 10},
        {"Bulletin .x4294967299 ", {&CT::bulletinsRead}}, // 2^32 + 3: out of range
        {"Bulletin .x$100000005 ", {&CT::bulletinsRead}},
        {"Bulletin .x12\tx", {&CT::bulletinsRead}}, // a TAB is no blank
        {"Bulletin 3. 4 5", {&CT::bulletinsRead}, 0, 4},
        {"v1.0 Bulletin .x12 ", {&CT::bulletinsRead}}, // the first full stop is in v1.0
        {"Bulletin .x12 Message ", {&CT::bulletinsRead}, 0, 12},
        {"Message .x12 ", {&CT::messagesDeleted}},
        {"Bulletin .x12 at 9600 bps", {&CT::bulletinsRead, &CT::connects9600}, 0, 12},
        // Bytes 0..31 and 128..255 are ordinary characters.
        {std::string("\0CALLER #\0", 10), {&CT::callers}},
        {"\xff\x80LOCAL\xc4", {&CT::localLogOns}},
        {"\xc3\x89xecuted", {}},
    };
    return cases;
}

TEST(ClassifyLine, TableOfLines) {
    for (const auto& c : lineCases()) {
        SCOPED_TRACE("line: \"" + shown(c.line) + "\"");
        const CallTallies expected = expectedFor(c);
        CallTallies fast;
        classifyLine(fast, c.line);
        EXPECT_EQ(differences(fast, expected), "") << "fast classifyLine";
        CallTallies reference;
        classifyLineReference(reference, c.line);
        EXPECT_EQ(differences(reference, expected), "") << "classifyLineReference";
    }
}

TEST(ClassifyLine, AddsToWhatIsThere) {
    CallTallies t;
    for (int i = 0; i < 3; ++i)
        classifyLine(t, "CALLER # 1 at 2400 baud.");
    classifyLine(t, "Executed Door B");
    classifyLine(t, "Executed Door B");
    EXPECT_EQ(t.callers, 3);
    EXPECT_EQ(t.connects2400, 3);
    EXPECT_EQ(t.doorsUsed, 2);
    EXPECT_EQ(doorHitsOf(t, 'B'), 2);
}

TEST(ClassifyLine, AKeywordCutAtTheEndIsNotSeen) {
    // The line reaches classifyLine already cut to 255 characters; a keyword
    // that was cut in two is not found.
    std::string full(250, 'x');
    full += "LOCAL";
    std::string_view cut(full.data(), 254);
    CallTallies t;
    classifyLine(t, cut);
    EXPECT_EQ(t.localLogOns, 0);
    classifyLine(t, full);
    EXPECT_EQ(t.localLogOns, 1);
}

TEST(ClassifyLine, DoesNotReadBeyondTheView) {
    // The bytes after the view hold the rest of keywords; they must not count.
    const std::string buffer = "xx CALLER #xx Bulletin .x12 9600 bps";
    CallTallies t;
    classifyLine(t, std::string_view(buffer.data(), 10)); // "xx CALLER "
    EXPECT_EQ(differences(t, CallTallies{}), "");
    classifyLine(t, std::string_view(buffer.data() + 14, 12)); // "Bulletin .x1"
    EXPECT_EQ(t.bulletinsRead, 1);
    EXPECT_EQ(t.bulletinHits[1], 1);
    EXPECT_EQ(t.bulletinHits[12], 0);
    classifyLine(t, std::string_view(buffer.data() + 28, 7)); // "9600 bp"
    EXPECT_EQ(t.connects9600, 0);
}

// The rule functions on their own.

TEST(CountDoorUse, RaisesDoorsUsedEveryTime) {
    CallTallies t;
    countDoorUse(t, "");
    countDoorUse(t, "no letter here");
    countDoorUse(t, "door A");
    countDoorUse(t, "r");
    countDoorUse(t, "rx");
    countDoorUse(t, "rxZ");
    EXPECT_EQ(t.doorsUsed, 6);
    EXPECT_EQ(doorHitsOf(t, 'A'), 1);
    EXPECT_EQ(doorHitsOf(t, 'Z'), 1);
    int sum = 0;
    for (int i = 0; i < 26; ++i)
        sum += t.doorHits[i];
    EXPECT_EQ(sum, 2);
}

TEST(CountDoorUse, OnlyTheFirstRCounts) {
    CallTallies t;
    countDoorUse(t, "r a door B");
    EXPECT_EQ(t.doorsUsed, 1);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(t.doorHits[i], 0);
}

TEST(CountBulletinRead, RaisesBulletinsReadEveryTime) {
    CallTallies t;
    countBulletinRead(t, "");
    countBulletinRead(t, ".");
    countBulletinRead(t, ".x");
    countBulletinRead(t, ".x5");
    countBulletinRead(t, ".x5 ");
    countBulletinRead(t, "no stop");
    EXPECT_EQ(t.bulletinsRead, 6);
    EXPECT_EQ(t.bulletinHits[5], 2);
}

TEST(CountConnectSpeed, NeedsNoMarkerOfItsOwn) {
    // The marker test is classifyLine's; the speed rule only looks for speeds.
    CallTallies t;
    countConnectSpeed(t, "2400");
    countConnectSpeed(t, "38400 2400");
    countConnectSpeed(t, "300");
    countConnectSpeed(t, "1920016800");
    EXPECT_EQ(t.connects2400, 2);
    EXPECT_EQ(t.connects19200, 1);
    EXPECT_EQ(t.connects16800, 0);
    EXPECT_EQ(t.connects38400, 0);
}

TEST(ReadNumberText, Table) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"", 0},
        {" ", 0},
        {"   ", 0},
        {"7", 7},
        {"07", 7},
        {"0000000000000000000000000000000042", 42},
        {" 7", 7},
        {"   12", 12},
        {"+5", 5},
        {"-5", -5},
        {"+", 0},
        {"-", 0},
        {" -", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"--5", 0},
        {"5 ", 0},
        {"1,", 0},
        {"12a", 0},
        {"a12", 0},
        {"1.0", 0},
        {"\t7", 0},
        {"$", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"$aBcD", 0xABCD},
        {"$g", 0},
        {"$ 1", 0},
        {" $10", 16},
        {"-$10", -16},
        {"+$10", 16},
        {"$-10", 0},
        {"1F", 0},
        {"0x1F", 0},
        {"$$1", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483647", -2147483647},
        {"-2147483648", INT32_MIN},
        {"-2147483649", 0},
        {"4294967296", 0},
        {"4294967298", 0},
        {"99999999999999999999999", 0},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", 0},
        {"-$80000000", INT32_MIN},
        {"-$80000001", 0},
        {"$FFFFFFFF", 0},
        {"$100000063", 0},
        {"$0000000000000063", 99},
        {"99999999999999999999x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readNumberText(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(readNumberText(std::string_view("7\0", 2)), 0);
    EXPECT_EQ(readNumberText(std::string_view("12", 1)), 1);
}

// ---------------------------------------------------------------------------
// logDateOf.

TEST(LogDateOf, Positions) {
    struct Case {
        std::string line;
        std::string date;
    };
    const Case cases[] = {
        {"01-15-93 10:02 Opening", "01-15-93"},       // '-' at 3: characters 1..8
        {"123456789ab-cdefghijkl", "ab-cdefg"},       // '-' at 12: characters 10..17
        {"Log opened 01-15-93 at 10:02", "01-15-93"}, // '-' at 14
        {"-abcdefghij", "-abcdefg"},                  // '-' at 1
        {"a-bcdefghij", "a-bcdefg"},                  // '-' at 2
        {"abcdefghijkl", "abcdefgh"},                 // no '-'
        {"ab-cd", "ab-cd"},                           // ends after position 5
        {"abc", "abc"},
        {"", ""},
        {"xxxxxxxxxx-", "xx-"},      // '-' at 11: from 9 to the end
        {"xx-yy-zz-ww", "xx-yy-zz"}, // only the first '-' counts
        {"--------------", "--------"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logDateOf(c.line).view(), c.date) << c.line;

    std::string longLine(250, 'y');
    longLine += "ab-cd";
    EXPECT_EQ(logDateOf(longLine).view(), "ab-cd");
    EXPECT_EQ(logDateOf(longLine.substr(0, 252)).view(), "yyyyyyyy"); // no '-' left
}

// ---------------------------------------------------------------------------
// The fast classifyLine against the literal reference, line by line.

using tally::test::Random;

// Texts near the rule texts: overlaps of two, texts cut or doubled, and the
// characters the door and bulletin rules read. With the rule texts and their
// near misses (fragments below) they make up the lines.
const char* const nearTexts[] = {
    "CALLER",
    "CALL",
    "Download",
    "Upload",
    "Messag",
    "ANSANSI",
    "Request",
    "LOCALOCAL",
    "CALLOCAL",
    "Error",
    "Correction",
    "Non-",
    "NEW ",
    "caller #",
    "local",
    "CALLER CALLER #",
    "MessageMessage ",
    "Executed Executed",
    "baud",
    "baud ",
    "bp",
    "b",
    "BPS",
    "Baud.",
    "12400",
    "124000",
    "1440014400",
    "3840016800",
    "19600",
    "96001200",
    "300",
    "0",
    // The door and bulletin rules' characters.
    "r",
    "rr",
    "r A",
    "rxZ",
    "r ",
    "door ",
    "Dor",
    ".",
    "..",
    ". ",
    ".x",
    ".x12",
    ".x 7",
    ".x  7",
    ".x$1F",
    ".x-3",
    ".x+4",
    ".x5 ",
    ". 42 ",
    ".. 9",
    ".x099 ",
    "r Z",
    "rxQ",
    "$",
    "-",
    "+",
    " ",
    "  ",
    ",",
    "A",
    "B",
    "Z",
    "a",
    "z",
    "99",
    "100",
    "07",
    "$63",
    "$64",
    "4294967297",
};

// Each rule text whole, one character short at either end, and with its
// first character doubled; then the texts above.
const std::vector<std::string> fragments = [] {
    std::vector<std::string> texts;
    for (const Rule& rule : rules) {
        const std::string text(rule.text);
        texts.push_back(text);
        texts.push_back(text.substr(0, text.size() - 1));
        texts.push_back(text.substr(1));
        texts.push_back(text.substr(0, 1) + text);
    }
    texts.insert(texts.end(), std::begin(nearTexts), std::end(nearTexts));
    return texts;
}();

std::string randomLine(Random& random) {
    std::string line;
    // A third of the lines start as a door or a bulletin line, so that the
    // two rules' position reading is exercised often.
    switch (random.index(6)) {
    case 0:
        line = "Executed ";
        break;
    case 1:
        line = "Bulletin ";
        break;
    default:
        break;
    }
    const std::size_t pieces = random.index(12);
    for (std::size_t i = 0; i < pieces; ++i) {
        switch (random.index(6)) {
        case 0: // one byte of any value
            line += static_cast<char>(random.index(256));
            break;
        case 1: // a digit, a full stop, an 'r', a blank or a capital
        {
            static const char some[] = "0123456789.r $ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            line += some[random.index(sizeof some - 1)];
            break;
        }
        default:
            line += fragments[random.index(std::size(fragments))];
            break;
        }
    }
    // Now and then cut the line, so that texts stop short at its end.
    if (!line.empty() && random.index(4) == 0) line.resize(random.index(line.size() + 1));
    return line;
}

std::vector<std::string> trickyLines() {
    std::vector<std::string> lines;
    for (const auto& c : lineCases())
        lines.push_back(c.line);
    for (const std::string& f : fragments) {
        lines.push_back(f);
        lines.push_back(std::string("Executed ") + f);
        lines.push_back(std::string("Bulletin ") + f);
        lines.push_back(f + " baud.");
        lines.push_back(std::string("bps ") + f + " Executed door A");
    }
    // Every byte value in every position of a short line.
    for (int b = 0; b < 256; ++b) {
        std::string s(1, static_cast<char>(b));
        lines.push_back(s);
        lines.push_back("Executed r" + s + "A");
        lines.push_back("Executed rA" + s);
        lines.push_back("Bulletin ." + s + "12 ");
        lines.push_back("Bulletin .x" + s + "2 ");
        lines.push_back("Bulletin .x1" + s);
        lines.push_back("bps 24" + s + "00");
        lines.push_back("CALLER" + s + "#");
    }
    lines.push_back(std::string(255, 'r'));
    lines.push_back(std::string(255, '.'));
    lines.push_back("Bulletin" + std::string(247, '.'));
    lines.push_back("Executed" + std::string(247, 'r'));
    lines.push_back(std::string(300, 'x') + "CALLER #");
    return lines;
}

// The tallies of all the lines together; every counter must have been raised
// (else the lines would test too little).
CallTallies expectEveryCounterRaised(const std::vector<std::string>& lines) {
    CallTallies total;
    for (const auto& line : lines)
        classifyLine(total, line);
    for (const auto& c : counters) {
        if (c.member == &CallTallies::mostReadBulletin) continue;
        EXPECT_GT(total.*c.member, 0) << c.name;
    }
    return total;
}

void expectSameTallies(const std::vector<std::string>& lines) {
    CallTallies fastTotal;
    CallTallies referenceTotal;
    int failures = 0;
    for (const auto& line : lines) {
        // The fast scan reads words: give it the line in a block of exactly
        // its size, so that a sanitizer sees any read beyond the line's end.
        std::unique_ptr<char[]> exact(new char[line.size() + 1]);
        std::memcpy(exact.get(), line.data(), line.size());
        const std::string_view view(exact.get(), line.size());
        CallTallies fast;
        CallTallies reference;
        classifyLine(fast, view);
        classifyLineReference(reference, line);
        std::string diff = differences(fast, reference);
        if (!diff.empty() && ++failures <= 20)
            ADD_FAILURE() << "line \"" << shown(line) << "\"\nfast vs reference:\n" << diff;
        classifyLine(fastTotal, line);
        classifyLineReference(referenceTotal, line);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(differences(fastTotal, referenceTotal), "");
}

TEST(ClassifyLineDifferential, TrickyLines) {
    expectSameTallies(trickyLines());
}

TEST(ClassifyLineDifferential, PseudoRandomLines) {
    Random random(0x7A11'1993);
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i)
        lines.push_back(randomLine(random));
    expectSameTallies(lines);

    // The lines do reach every rule: each counter, door and bulletin credit
    // happened at least once (else the generator would test too little).
    const CallTallies total = expectEveryCounterRaised(lines);
    int doorCredits = 0, bulletinCredits = 0;
    for (int i = 0; i < 26; ++i)
        doorCredits += total.doorHits[i];
    for (int n = 1; n < 100; ++n)
        bulletinCredits += total.bulletinHits[n];
    EXPECT_GT(doorCredits, 10);
    EXPECT_GT(bulletinCredits, 10);
}

TEST(ClassifyLineDifferential, WholeLogsOfRandomLines) {
    // The winners chosen from both implementations' tallies agree too.
    for (std::uint64_t start = 1; start <= 5; ++start) {
        Random random(start);
        CallTallies fast, reference;
        for (int i = 0; i < 2000; ++i) {
            std::string line = randomLine(random);
            classifyLine(fast, line);
            classifyLineReference(reference, line);
        }
        pickMostReadBulletin(fast);
        pickMostUsedDoor(fast);
        pickMostReadBulletin(reference);
        pickMostUsedDoor(reference);
        EXPECT_EQ(differences(fast, reference), "") << "random start " << start;
    }
}

// Every text the fast scan looks for: the keywords, the rate markers and the
// speeds. The scan finds a text by a different pair of characters depending
// on where it starts, so each is tried at every start within a few strides,
// at the very start and end of the line, and cut short by the line's end.
const std::vector<std::string> scannedTexts = [] {
    std::vector<std::string> texts;
    for (const Rule& rule : rules)
        texts.emplace_back(rule.text);
    return texts;
}();

TEST(ClassifyLineDifferential, EveryTextAtEveryStart) {
    std::vector<std::string> lines;
    const char fillers[] = {'x', ' ', '0', 'A'};
    for (const std::string& text : scannedTexts) {
        for (char filler : fillers) {
            for (std::size_t before = 0; before <= 20; ++before) {
                for (std::size_t after = 0; after <= 3; ++after) {
                    const std::string line =
                        std::string(before, filler) + text + std::string(after, filler);
                    lines.push_back(line);
                    // A speed counts only beside a marker, at either end.
                    lines.push_back(line + " bps");
                    lines.push_back("baud. " + line);
                    // One character short at the end of the line.
                    lines.push_back(line.substr(0, before + text.size() - 1));
                }
            }
        }
    }
    expectSameTallies(lines);

    // Each text was seen: every counter was raised by some of these lines.
    expectEveryCounterRaised(lines);
}

TEST(ClassifyLineDifferential, EveryTextAtEveryPlaceOfLinesOfManyLengths) {
    // Each text at every place of lines of every length up to 100, and of the
    // longer lengths up to 255 at every 56th and near the cut: the matcher
    // looks up four positions to a round, and a line's last positions apart.
    const auto tried = [](std::size_t length) {
        return length <= 100 || (length - 2) % 56 <= 1 || length >= 254;
    };
    std::vector<std::string> lines;
    for (const std::string& text : scannedTexts) {
        for (std::size_t length = text.size(); length <= 255; ++length) {
            if (!tried(length)) continue;
            for (std::size_t before = 0; before + text.size() <= length; ++before) {
                std::string line(length, 'x');
                line.replace(before, text.size(), text);
                lines.push_back(line + " bps");
                lines.push_back(line);
            }
        }
    }
    expectSameTallies(lines);
}

// A counter at the largest 32-bit value stays there (a log of some 19 GB).
TEST(ClassifyLine, CountersStopAtTheirLargestValue) {
    constexpr std::int32_t largest = INT32_MAX;
    CallTallies t;
    for (const auto& c : counters)
        t.*c.member = largest;
    t.doorHits['B' - 'A'] = largest;
    t.bulletinHits[7] = largest;
    // Each rule's text, a speed after a rate marker, and a door and a bulletin
    // credit.
    std::vector<std::string> lines = {"Executed Door B", "Bulletin . 7"};
    for (const Rule& rule : rules)
        lines.push_back((rule.kind == RuleKind::Speed ? "bps " : "") + std::string(rule.text));
    for (const std::string& line : lines) {
        classifyLine(t, line);
        CallTallies reference = t;
        classifyLineReference(reference, line);
        EXPECT_EQ(differences(reference, t), "") << line;
    }
    for (const auto& c : counters) {
        if (c.member == &CallTallies::mostReadBulletin) continue;
        EXPECT_EQ(t.*c.member, largest) << c.name;
    }
    EXPECT_EQ(t.doorHits['B' - 'A'], largest);
    EXPECT_EQ(t.bulletinHits[7], largest);
}

// A log copied with LF line ends (an ASCII-mode transfer) is counted like
// the same log with CR LF.
TEST(ScanCallerLog, ALogWithLineFeedEndsIsCounted) {
    const std::string lines[] = {"12-01-93 first line", "CALLER # 1 at 2400 baud.",
                                 "Executed Door C", "Bulletin . 5", "CALLER # 2 (9600 bps)"};
    CallTallies byEnd[2];
    for (int lf = 0; lf < 2; ++lf) {
        FakePlatform fake;
        fake.readAheadSize = 7;
        fake.directories.insert("bbs");
        std::string log;
        for (const auto& line : lines)
            log += line + (lf ? "\n" : "\r\n");
        fake.files["bbs/CALLERS.LOG"] = log;
        Io io(fake);
        ReportConfig config;
        config.logDirectory.length = 4;
        std::memcpy(config.logDirectory.text, "bbs/", 4);
        NoListener listener;
        scanCallerLog(io, io.files.matchLetterCase(callerLogPath(config)), byEnd[lf], listener);
        EXPECT_EQ(io.pendingError, 0);
    }
    EXPECT_EQ(byEnd[1].callers, 2);
    EXPECT_EQ(byEnd[1].mostUsedDoor, 'C');
    EXPECT_EQ(byEnd[1].mostReadBulletin, 5);
    EXPECT_EQ(byEnd[1].connects9600, 1);
    EXPECT_EQ(differences(byEnd[0], byEnd[1]), "");
    EXPECT_EQ(byEnd[1].firstLogDate.view(), byEnd[0].firstLogDate.view());
}

TEST(ClassifyLineDifferential, EveryByteBeforeAndAfterEveryText) {
    // A text may be known by the pair of the character before it and its first
    // character, whatever that character is.
    std::vector<std::string> lines;
    for (const std::string& text : scannedTexts) {
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            for (std::size_t before = 0; before < 3; ++before) {
                const std::string pad(before, '.');
                lines.push_back(pad + byte + text);
                lines.push_back(pad + byte + text + byte);
                lines.push_back("bps" + pad + byte + text);
                lines.push_back(pad + text + byte + " baud.");
                // The byte in place of one of the text's characters.
                std::string spoilt = text;
                spoilt[(static_cast<std::size_t>(b) + before) % text.size()] = static_cast<char>(b);
                lines.push_back(pad + spoilt + " bps");
            }
        }
    }
    expectSameTallies(lines);
}

TEST(ClassifyLineDifferential, TextsThatShareAPair) {
    // Texts known by the same pair of characters, texts inside texts, and
    // several speeds in one line (the first in priority order counts).
    const char* const cores[] = {
        "CALLOCAL",
        "LOCALLER #",
        "PassMessage ",
        "Message Password",
        "NEW UPloaded",
        "xUploaded NEW USER",
        "2400 1200 9600",
        "9600 1200 bps",
        "12400",
        "124000",
        "119200",
        "1440038400",
        "38400 14400",
        "16800 19200",
        "1680016800",
        "0000",
        "00 2400",
        "2424000",
        "ANSANSI",
        "bpsbaud.",
        "baubaud.",
        "bbps",
        "Executed Bulletin",
        "Bulletin Executed",
        "Improper CALLER #",
        "Error Correction 2400 bps",
    };
    std::vector<std::string> lines;
    for (const std::string core : cores)
        for (std::size_t before = 0; before < 6; ++before)
            for (const char* around : {"", " bps", " baud."}) {
                lines.push_back(std::string(before, ' ') + core + around);
                lines.push_back(around + std::string(before, '-') + core);
            }
    expectSameTallies(lines);
}

TEST(ClassifyLineDifferential, ShortLinesOfTheTextsCharacters) {
    // Lines of 0 to 20 characters drawn from the texts' own characters, so
    // that pairs the scan looks for come up often and texts nearly form.
    std::string alphabet;
    for (const std::string& text : scannedTexts)
        for (char c : text)
            if (alphabet.find(c) == std::string::npos) alphabet += c;
    Random random(0x5C0FF);
    std::vector<std::string> lines;
    for (std::size_t length = 0; length <= 20; ++length) {
        for (int i = 0; i < 3000; ++i) {
            std::string line;
            while (line.size() < length) {
                if (random.index(4) == 0) {
                    // A piece of a text, from anywhere in it.
                    const std::string& text = scannedTexts[random.index(std::size(scannedTexts))];
                    const std::size_t from = random.index(text.size());
                    line += text.substr(from, 1 + random.index(text.size() - from));
                } else {
                    line += alphabet[random.index(alphabet.size())];
                }
            }
            line.resize(length);
            lines.push_back(line);
        }
    }
    expectSameTallies(lines);
}

} // namespace

// ---------------------------------------------------------------------------
// The scan: every fast way against the line-at-a-time reading and the model.

namespace {

// The tallies of a whole log, read ahead `aheadSize` bytes a fill (0: no
// read-ahead block), with the given fast way or none.
CallTallies scanned(const std::string& log, std::size_t aheadSize, const FastWay* way) {
    const ScannedLog scanned = scannedLog(log, aheadSize, way);
    EXPECT_EQ(scanned.pendingError, 0);
    return scanned.tallies;
}

// The fast ways this CPU runs, and the block walk with the byte-at-a-time
// filter, so that the walk is tried on every CPU.
std::vector<const FastWay*> everyWay() {
    std::vector<const FastWay*> ways = {&portableWay, &byteWay};
    if (const FastWay* avx2 = avx2Way()) ways.push_back(avx2);
    return ways;
}

// Read-ahead sizes that put block edges everywhere: 1 byte, around the text
// buffer's 128, around pieces of 64, and the whole 64 KiB.
constexpr std::size_t aheadSizes[] = {1,   2,   3,   5,   63,  64,   65,   127,  128,
                                      129, 191, 255, 256, 257, 1000, 4095, 4096, 65536};

void expectScansAgree(const std::string& log, const std::string& what) {
    const CallTallies expected = modelledLog(log);
    ASSERT_EQ(differences(scanned(log, 0, nullptr), expected), "") << what << ", no read-ahead";
    for (std::size_t size : aheadSizes) {
        ASSERT_EQ(differences(scanned(log, size, nullptr), expected), "")
            << what << ", line at a time, read ahead by " << size;
        for (const FastWay* way : everyWay())
            ASSERT_EQ(differences(scanned(log, size, way), expected), "")
                << what << ", " << way->name << " way, read ahead by " << size;
    }
}

// A random log: lines from the fragments and random lines, of lengths that put
// their ends and texts on every place of a 64-byte piece, long lines past the
// 255-character cut, CR, CR LF, CR CR LF and (in LF mode) lone LF line ends.
std::string randomLog(Random& random, bool lineFeedEnds, std::size_t size) {
    std::string log = lineFeedEnds ? "12-24-93 opened\n" : "12-24-93 opened\r\n";
    while (log.size() < size) {
        std::string line;
        switch (random.index(8)) {
        case 0: // a text at a chosen place, padded to a chosen length
        {
            const std::string& text = scannedTexts[random.index(scannedTexts.size())];
            line = std::string(random.index(70), ' ') + text;
            line += std::string(random.index(70), '.') + (random.index(2) ? " bps" : "");
            break;
        }
        case 1: // past the cut, with a text ending just before, at or after it
        {
            const std::string& text = scannedTexts[random.index(scannedTexts.size())];
            line = "bps" + std::string(252 - text.size() + random.index(6), 'x') + text +
                   std::string(random.index(300), 'y');
            break;
        }
        default:
            line = randomLine(random);
            break;
        }
        log += line;
        const std::size_t end = random.index(10);
        if (lineFeedEnds && end < 5)
            log += "\n";
        else if (end < 8)
            log += "\r\n";
        else if (end < 9)
            log += "\r";
        else
            log += "\r\r\n";
    }
    // Now and then the data ends at a Ctrl-Z.
    if (random.index(4) == 0) log.insert(random.index(log.size()), "\x1a");
    return log;
}

} // namespace

TEST(ScanCallerLog, TheBlockWalkCountsAsTheLineAtATimeReading) {
    Random random(0xB10C);
    for (int round = 0; round < 24; ++round) {
        const bool lineFeedEnds = round % 2 == 1;
        const std::string log = randomLog(random, lineFeedEnds, 600 + random.index(9000));
        expectScansAgree(log, "log " + std::to_string(round) + (lineFeedEnds ? " (LF)" : " (CR)"));
    }
}

TEST(ScanCallerLog, EveryTextAcrossEveryPieceEdge) {
    // Each text ends a line, starts one, or lies in one whose start moves
    // over the 64 places of a piece and over the edges of small blocks.
    for (const std::string& text : scannedTexts) {
        for (const char* end : {"\r\n", "\n"}) {
            std::string log = std::string("12-24-93 first") + end;
            for (std::size_t before = 0; before < 70; ++before)
                log += std::string(before, '-') + text + " bps" + end + text + end;
            // Ending at the 255-character cut, one short of it and one past.
            for (std::size_t stop = 254; stop <= 256; ++stop)
                log += "bps" + std::string(stop - 3 - text.size(), '-') + text + end;
            expectScansAgree(log, text + (end[1] ? " (CR)" : " (LF)"));
        }
    }
}

// Lines past the 255-character cut whose texts end just after it, just at
// it and just before, and whose rest runs on for up to 2 KiB: over the block
// walk's steps, so that a text past the cut is seen in one step and its line
// ends in a later one.
TEST(ScanCallerLog, LongLinesAcrossTheWalksSteps) {
    for (const char* end : {"\r\n", "\n"}) {
        std::string log = std::string("12-24-93 first") + end;
        for (std::size_t i = 0; i < 120; ++i) {
            const std::size_t stop = 254 + i % 3;
            log += std::string(stop - 8, '-') + "CALLER #" + std::string(i * 17 % 2100, '=') + end;
        }
        expectScansAgree(log, std::string("long lines ") + (end[1] ? "(CR)" : "(LF)"));
    }
}

TEST(ScanCallerLog, LineEndsAtEveryPlaceOfAPiece) {
    // Lines of every length from 0 to 130, in CR and LF mode, the CR of a
    // CR LF pair on every place, also the last of a block.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        std::string log = std::string("12-24-93 first") + end;
        for (std::size_t length = 0; length <= 130; ++length)
            log += std::string(length, 'x').replace(0, length < 8 ? 0 : 8, "CALLER #") + end;
        expectScansAgree(log, std::string("line end ") + (end[0] == '\n' ? "LF"
                                                          : end[1]       ? "CR LF"
                                                                         : "CR"));
    }
}

// A log converted to LF to which the BBS went on appending CR LF lines: each
// line is counted (it was read as one line of 0 callers).
TEST(ScanCallerLog, AnLfLogWithCrLfLinesAppended) {
    std::string log = "12-01-93 first line\n";
    for (int i = 0; i < 50; ++i)
        log += "CALLER # " + std::to_string(i) + " at 2400 baud.\n";
    for (int i = 0; i < 50; ++i)
        log += "CALLER # " + std::to_string(i) + " (9600 bps)\r\n";
    for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{65536}}) {
        const CallTallies t = scanned(log, size, &chosenWay());
        EXPECT_EQ(t.callers, 100);
        EXPECT_EQ(t.connects2400, 50);
        EXPECT_EQ(t.connects9600, 50);
        EXPECT_EQ(t.firstLogDate.view(), "12-01-93");
    }
    expectScansAgree(log, "LF log with CR LF lines");
}

// An LF log whose first line is 255 characters or longer (it was read as one
// line).
TEST(ScanCallerLog, AnLfLogWithALongFirstLine) {
    std::string log = std::string(300, '=') + "\n";
    for (int i = 0; i < 20; ++i)
        log += "CALLER # " + std::to_string(i) + "\n";
    EXPECT_EQ(scanned(log, 65536, &chosenWay()).callers, 20);
    EXPECT_EQ(scanned(log, 0, nullptr).callers, 20);
    expectScansAgree(log, "LF log with a long first line");
}

// Each rule's text alone on a line (a speed with a rate marker after it): the
// scan and the literal reference agree, and the counter the rule names moves.
TEST(RuleTable, EachTextAloneMovesItsCounter) {
    for (const Rule& rule : rules) {
        std::string line(rule.text);
        if (rule.kind == RuleKind::Speed) line += " bps";
        const std::string log = "12-24-93 first\r\n" + line + "\r\n";
        CallTallies reference;
        classifyLineReference(reference, line);
        for (const FastWay* way : everyWay()) {
            CallTallies t = scanned(log, 65536, way);
            t.firstLogDate = reference.firstLogDate;
            t.mostReadBulletin = reference.mostReadBulletin;
            t.mostUsedDoor = reference.mostUsedDoor;
            EXPECT_EQ(differences(t, reference), "") << rule.text << ", " << way->name;
            if (rule.counter) {
                EXPECT_EQ(t.*rule.counter, 1) << rule.text << ", " << way->name;
            }
        }
        // A rate marker moves no counter of its own, only lets a speed count.
        if (!rule.counter) {
            EXPECT_EQ(scanned("first\r\n2400 " + line + "\r\n", 65536, &chosenWay()).connects2400,
                      1)
                << rule.text;
        }
    }
}

// The last piece of a full 64 KiB block is read byte by byte, and the cut is
// checked there too: a 315-character line ending in the block's last 80 bytes
// holds "CALLER #" at its 300th character, which is past the cut.
TEST(ScanCallerLog, TheCutInTheLastPieceOfAFullBlock) {
    constexpr std::size_t block = 65536, length = 315, lineStart = block - 30 - length;
    std::string log = "12-24-93 first\r\n";
    while (log.size() + 60 <= lineStart)
        log += std::string(48, '-') + " bps 2400\r\n";
    log += std::string(lineStart - log.size() - 2, '=') + "\r\n";
    std::string line(length, 'x');
    line.replace(299, 8, "CALLER #");
    log += line + "\r\n";
    ASSERT_GE(log.size(), block - 80);
    while (log.size() < block + 500)
        log += "CALLER # at 2400 baud.\r\n";
    const CallTallies expected = modelledLog(log);
    for (const FastWay* way : everyWay())
        EXPECT_EQ(differences(scanned(log, block, way), expected), "") << way->name;
}

// A CR LF pair split at the read-ahead block's edge, then a line whose rule
// text ends at its 255th character: the LF belongs to the pair, so the text
// is kept; whatever lies past the block's data is never taken for it.
TEST(ScanCallerLog, ACrLfPairSplitAtTheBlockEdge) {
    for (std::size_t block : {std::size_t{128}, std::size_t{4096}, std::size_t{65536}}) {
        std::string log = "12-24-93 first\r\n";
        while (log.size() + 40 < block)
            log += std::string(28, '-') + " bps 9600\r\n";
        log += std::string(block - 1 - log.size(), '=') + "\r";
        ASSERT_EQ(log.size(), block);
        log += "\n" + std::string(255 - 8, 'x') + "CALLER #\r\n" + "Executed door F\r\n";
        const CallTallies expected = modelledLog(log);
        ASSERT_EQ(expected.callers, 1);
        EXPECT_EQ(differences(scanned(log, block, nullptr), expected), "") << block;
        for (const FastWay* way : everyWay())
            EXPECT_EQ(differences(scanned(log, block, way), expected), "")
                << way->name << ", block of " << block;
    }
}

// lastPiece against a plain reading of each byte, on random pieces of the
// rule texts' characters and line ends, of every length of data.
TEST(BlockFilter, TheLastPieceIsExact) {
    std::string alphabet = "\r\n\x1a x";
    for (const Rule& rule : rules)
        alphabet += rule.text;
    Random random(0x1A57);
    unsigned char bytes[pieceReach];
    for (int round = 0; round < 4000; ++round) {
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(alphabet[random.index(alphabet.size())]);
        const std::size_t size = random.index(pieceReach + 1);
        const bool lineFeedEnds = random.index(2) == 1;
        std::uint64_t ends = 0, starts = 0;
        for (std::size_t i = 0; i < size && i < pieceSize; ++i) {
            const unsigned char c = bytes[i];
            if (c == '\r' || c == '\x1a' || (lineFeedEnds && c == '\n'))
                ends |= std::uint64_t{1} << i;
            for (const Rule& rule : rules)
                if (i + 2 < size && rule.text[0] == static_cast<char>(c) &&
                    rule.text[1] == static_cast<char>(bytes[i + 1]))
                    starts |= std::uint64_t{1} << i;
        }
        // The data at the end of a buffer of exactly its size.
        std::vector<unsigned char> exact(bytes, bytes + size);
        const PieceBits bits = lastPiece(exact.data(), 0, size, lineFeedEnds);
        ASSERT_EQ(bits.ends, ends) << "round " << round;
        ASSERT_EQ(bits.starts, starts) << "round " << round;
    }
}
