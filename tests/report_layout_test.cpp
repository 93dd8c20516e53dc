/*
 * Checks the text that writeReports and writeStatLine put into the plain and the ANSI report,
 * using a fake platform whose files live in its `files` member. A test fills the tallies and
 * switches, has both reports written, closes what it will read and compares the bytes with text
 * built by small helpers. The fixture holds one pair of open report files; tests that need several
 * reports, or a failing write, build a platform and files of their own. Winners are picked from
 * the hit counters before the report is written, since the report shows the picked result.
 */
#include "analysis/tallies.h"
#include "fake_platform.h"
#include "report/layout.h"
#include "report/stat_line.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "share/text_file.h"

#include <gtest/gtest.h>

#include <string>

using namespace tally;

namespace {

// The two bytes that start an ANSI colour sequence; the expected texts add the rest, such as
// "1;36m" for cyan.
const std::string esc = "\x1b[";

// A bar as the reports draw it: n - 1 double lines and the tee.
std::string bar(int length) {
    // Lengths 0 and 1 both give the lone tee. Without the test, length 0 would pass -1 as a size,
    // which becomes a huge number and makes the string constructor throw.
    return std::string(length > 1 ? length - 1 : 0, '\xCD') + "\xB5";
}

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

// The order of the members matters: C++ builds them as declared, so the platform exists before the
// Io that uses it, and the Io before the two text files. They are destroyed in the reverse order.
struct Reports : ::testing::Test {
    FakePlatform fake;
    Io io{fake};
    TextFile plain{io};
    TextFile ansi{io};
    // The tests count on a new configuration having its switches off, and turn on just what they
    // need.
    ReportConfig config;
    CallTallies tallies;
    DoorNames doors;

    // Leaves both files open for writing, so a test can write at once but has to close a file
    // before it reads the bytes.
    void SetUp() override {
        resetTallies(tallies);
        assignStandard(plain, "plain");
        assignStandard(ansi, "ansi");
        openForWriting(plain);
        openForWriting(ansi);
    }
    // Any test may call this before the report is written; 1 means on here, and
    // FasterSpeedsFollow9600 shows that 255 does too.
    void on(Statistic s) { config.switches[static_cast<std::size_t>(s)] = 1; }

    // Both reports, as the run leaves them.
    std::pair<std::string, std::string> write(std::string_view bbsName = "EXAMPLE BBS") {
        // The ANSI opening goes to the ANSI file alone and has to come before the report, because
        // the expected bytes start with it. Both files are closed at the end, so a test can call
        // this once; a second report needs files of its own, as in WinnerLines.
        writeAnsiOpening(ansi);
        writeReports({plain, ansi}, {config, tallies, doors, bbsName}, fake);
        closeFile(ansi);
        closeFile(plain);
        // An error kept pending by the last writes or the closes would otherwise pass unseen, with
        // the bytes simply compared as they are.
        EXPECT_EQ(io.pendingError, 0);
        return {fake.files["plain"], fake.files["ansi"]};
    }

    // The bar length includes the tee and is given by hand, so the tests don't repeat the
    // program's sum. It is the percentage divided by 4, rounded down: 130% gives 32, 78% gives 19
    // and 8% gives 2.
    std::string statLinePlain(std::string_view label, int barLength, std::string_view count,
                              std::string_view percent) {
        return std::string(label) + bar(barLength) + " " + std::string(count) + " (" +
               std::string(percent) + "%)\r\n";
    }
    // The same text as the plain line, with a colour before each part: bar, count, bracket,
    // percentage, then the percent sign with its bracket. It ends by going back to 1;37m, so the
    // next label starts in that colour.
    std::string statLineAnsi(std::string_view label, int barLength, std::string_view count,
                             std::string_view percent) {
        return std::string(label) + esc + "1;36m" + bar(barLength) + esc + "1;34m " +
               std::string(count) + esc + "1;35m (" + esc + "1;33m" + std::string(percent) + esc +
               "0;35m%)" + esc + "1;37m\r\n";
    }
};

// Percentages are shares of the 40 callers, rounded to whole numbers: 52 doors give 130, 31
// downloads give 77.5 and so 78, and 3 connects give 7.5 and so 8. The 14400 row appears although
// no switch for it is set, because it goes with the 9600 switch.
TEST_F(Reports, WorkedExampleInBothFiles) {
    tallies.firstLogDate.assign("03-01-93");
    for (Statistic s :
         {Statistic::DoorsUsage, Statistic::FilesDownloaded, Statistic::Connects2400,
          Statistic::Connects9600, Statistic::MostReadBulletin, Statistic::MostUsedDoor})
        on(s);
    tallies.callers = 40;
    tallies.doorsUsed = 52;
    tallies.filesDownloaded = 31;
    tallies.connects2400 = 12;
    tallies.connects9600 = 20;
    tallies.connects14400 = 3;
    tallies.bulletinsRead = 18;
    // The index is the bulletin's own number, so slot 3 is shown as #3, whereas doors count from 0
    // for the letter A. With 18 bulletins read, 7 hits are 38.9%, shown as 39%.
    tallies.bulletinHits[3] = 7;
    tallies.bulletinHits[5] = 2;
    tallies.doorHits['C' - 'A'] = 30;
    tallies.doorHits['A' - 'A'] = 4;
    // Both picks need the hit counters in their final state, so they come after the last hit is
    // set and before the report is written.
    pickMostReadBulletin(tallies);
    pickMostUsedDoor(tallies);
    doors.names['C' - 'A'].assign("Chess");

    auto [plainBytes, ansiBytes] = write();

    // Lines are centred in 79 columns, with the same number of spaces on both sides. This text has
    // 47 characters, so (79 - 47) / 2 gives 16; the 23 of the date line give 28, and the banner's
    // 12 give 33 after rounding down.
    const std::string header1 =
        spaces(16) + "Statistics based on callers to EXAMPLE BBS from" + spaces(16);
    const std::string header2 = spaces(28) + "03-01-93 until 03-07-93" + spaces(28);
    const std::string banner = spaces(33) + "TALLY v.2.01" + spaces(33);

    std::string expectedPlain = "\x05" + header1 + "\r\n" + header2 + "\r\n\r\n" +
                                statLinePlain("NUMBER OF CALLERS  : ", 25, "40", "100") +
                                statLinePlain("DOORS USAGE        : ", 32, "52", "130") +
                                statLinePlain("FILES DOWNLOADED   : ", 19, "31", "78") +
                                statLinePlain("2400 BAUD CONNECTS : ", 7, "12", "30") +
                                statLinePlain("9600 BAUD CONNECTS : ", 12, "20", "50") +
                                statLinePlain("14400 BAUD CONNECTS: ", 2, "3", "8") +
                                "MOST READ BULLETIN : BULLETIN #3 @ 7 times. (39% of Bulletins)\r\n"
                                "MOST USED DOOR     : DOOR \"C\" @ 30 times. (Chess)\r\n"
                                "\r\n" +
                                banner + "\r\n\x05\x10\r\n";
    EXPECT_EQ(plainBytes, expectedPlain);

    // The two winner lines end differently. The bulletin line returns to 1;37m before its line
    // end, but the door line stops in 1;35m, and the 0m after it does the resetting.
    std::string expectedAnsi =
        esc + "1;30m\r\n" + "\x05" + esc + "1;37m" + header1 + "\r\n" + header2 + esc +
        "1;37m\r\n\r\n" + statLineAnsi("NUMBER OF CALLERS  : ", 25, "40", "100") +
        statLineAnsi("DOORS USAGE        : ", 32, "52", "130") +
        statLineAnsi("FILES DOWNLOADED   : ", 19, "31", "78") +
        statLineAnsi("2400 BAUD CONNECTS : ", 7, "12", "30") +
        statLineAnsi("9600 BAUD CONNECTS : ", 12, "20", "50") +
        statLineAnsi("14400 BAUD CONNECTS: ", 2, "3", "8") + "MOST READ BULLETIN : " + esc +
        "1;36mBULLETIN #3" + esc + "1;34m @ 7 times." + esc + "1;35m (" + esc +
        "1;33m39% of Bulletins" + esc + "0;35m)" + esc + "1;37m\r\n" +
        "MOST USED DOOR     : " + esc + "1;36mDOOR \"C\"" + esc + "1;34m @ 30 times." + esc +
        "1;35m (" + esc + "1;33mChess" + esc + "1;35m)\r\n" + esc + "0m\r\n" + esc + "1;30m" +
        banner + esc + "0m\r\n\x05\x10\r\n";
    EXPECT_EQ(ansiBytes, expectedAnsi);
}

// The bytes are spelled out in hex instead of built by the helpers, so a mistake in a helper can't
// hide one in the program. 1,234 of 5,000 is 24.68%, shown as 25; 25 / 4 gives a bar of 6, which
// is five double lines and the tee. No label is expected, as writeStatLine doesn't write one.
TEST_F(Reports, StatLineWorkedExampleBytes) {
    writeStatLine({plain, ansi}, 25, 1234, 5000);
    closeFile(plain);
    closeFile(ansi);
    EXPECT_EQ(fake.files["plain"], "\xCD\xCD\xCD\xCD\xCD\xB5\x20\x31\x2C\x32\x33\x34\x20\x28\x32"
                                   "\x35\x25\x29\x0D\x0A");
    EXPECT_EQ(fake.files["ansi"],
              "\x1B\x5B\x31\x3B\x33\x36\x6D\xCD\xCD\xCD\xCD\xCD\xB5\x1B\x5B\x31\x3B\x33\x34\x6D"
              "\x20\x31\x2C\x32\x33\x34\x1B\x5B\x31\x3B\x33\x35\x6D\x20\x28\x1B\x5B\x31\x3B\x33"
              "\x33\x6D\x32\x35\x1B\x5B\x30\x3B\x33\x35\x6D\x25\x29\x1B\x5B\x31\x3B\x33\x37\x6D"
              "\x0D\x0A");
}

TEST_F(Reports, StatLineTable) {
    // `bodies` counts the double lines without the tee. At 7% the length is 1, so only the tee is
    // left; 8% is the first value here with a double line. A total of 0 shows 0% instead of
    // dividing by it.
    struct Case {
        std::int64_t barPercent;
        std::int32_t count, total;
        int bodies;
        std::string text;
    } cases[] = {
        {0, 0, 0, 0, " 0 (0%)"},
        {0, 5, 0, 0, " 5 (0%)"},
        {7, 7, 100, 0, " 7 (7%)"},
        {8, 8, 100, 1, " 8 (8%)"},
        {100, 40, 40, 24, " 40 (100%)"},
        {250, 30, 12, 61, " 30 (250%)"},
        {1500, 1500, 100, 374, " 1,500 (1500%)"},
        // Beyond 32,767 the true values are shown and the bar keeps growing.
        {100000, 40000, 40, 24999, " 40,000 (100000%)"},
    };
    for (const auto& c : cases) {
        // A new platform for each case keeps the bytes of one case out of the next.
        FakePlatform f;
        Io localIo(f);
        TextFile p(localIo), a(localIo);
        assignStandard(p, "p");
        assignStandard(a, "a");
        openForWriting(p);
        openForWriting(a);
        writeStatLine({p, a}, c.barPercent, c.count, c.total);
        closeFile(p);
        closeFile(a);
        std::string barBytes = std::string(c.bodies, '\xCD') + "\xB5";
        EXPECT_EQ(f.files["p"], barBytes + c.text + "\r\n") << c.count << " of " << c.total;
        // Seven bytes of colour sequence stand before the bar: two from `esc` and five from
        // "1;36m". The rest of the ANSI line is covered by the test above.
        EXPECT_EQ(f.files["a"].substr(0, 7 + barBytes.size()), esc + "1;36m" + barBytes);
    }
}

TEST_F(Reports, AllSwitchesOff) {
    tallies.callers = 3;
    // Set on purpose with its switch off: the count must not bring up a row.
    tallies.doorsUsed = 9;
    auto [plainBytes, ansiBytes] = write();
    std::string body = statLinePlain("NUMBER OF CALLERS  : ", 25, "3", "100");
    // Skips the two header lines: the first blank line follows them, and 4 is the length of the
    // two line ends.
    EXPECT_EQ(plainBytes.substr(plainBytes.find("\r\n\r\n") + 4),
              body + "\r\n" + spaces(33) + "TALLY v.2.01" + spaces(33) + "\r\n\x05\x10\r\n");
    // The 11 bytes skipped are the colour sequence, 7, and two line ends, 4. The line ends are
    // part of the search because the same colour also stands before the first header line.
    EXPECT_EQ(ansiBytes.substr(ansiBytes.find(esc + "1;37m\r\n\r\n") + 11),
              statLineAnsi("NUMBER OF CALLERS  : ", 25, "3", "100") + esc + "0m\r\n" + esc +
                  "1;30m" + spaces(33) + "TALLY v.2.01" + spaces(33) + esc + "0m\r\n\x05\x10\r\n");
}

// Which speed rows the plain report holds, in its order, for the 9600 switch
// and the counters.
TEST_F(Reports, FasterSpeedsFollow9600) {
    // The 9600 row shows whenever its switch is on, even with a count of 0; a faster speed also
    // needs a count above 0. With the switch off, none of them shows, whatever the counts. 19200
    // comes before 16800 in the report, so the expected rows aren't in numerical order.
    struct Case {
        bool show9600;
        std::int32_t c9600, c14400, c19200, c16800, c38400;
        std::string rows; // the first five characters of each speed label
    } cases[] = {
        {false, 5, 3, 3, 3, 3, ""},
        {true, 0, 0, 0, 0, 0, "9600 "},
        {true, 0, 3, 0, 0, 0, "9600 14400"},
        {true, 1, 2, 0, 0, 4, "9600 1440038400"},
        {true, 1, 1, 1, 1, 1, "9600 14400192001680038400"},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        Io localIo(f);
        TextFile p(localIo), a(localIo);
        assignStandard(p, "p");
        assignStandard(a, "a");
        openForWriting(p);
        openForWriting(a);
        ReportConfig cfg;
        cfg.switches[static_cast<std::size_t>(Statistic::Connects9600)] = c.show9600 ? 255 : 0;
        CallTallies t;
        resetTallies(t);
        t.callers = 10;
        t.connects9600 = c.c9600;
        t.connects14400 = c.c14400;
        t.connects19200 = c.c19200;
        t.connects16800 = c.c16800;
        t.connects38400 = c.c38400;
        DoorNames d;
        writeReports({p, a}, {cfg, t, d, ""}, f);
        closeFile(p);
        std::string rows;
        const std::string& text = f.files["p"];
        // Takes the text line by line up to each CR LF and stops when no further one is found.
        // Each speed row adds its first five characters, so 9600 brings a space with it: counts
        // for 14400 and 38400 give "9600 1440038400".
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            std::string line = text.substr(start, end - start);
            if (line.find("BAUD CONNECTS") != std::string::npos) rows += line.substr(0, 5);
        }
        EXPECT_EQ(rows, c.rows) << c.show9600 << " " << c.c14400;
    }
}

// With 0 callers there is nothing to divide by: the true count, here 12, is still shown, but with
// 0% and a bar of only the tee. The callers' own row also says 0%, not its usual 100%.
TEST_F(Reports, NoCallersGivesSingleTeeBars) {
    on(Statistic::DoorsUsage);
    tallies.doorsUsed = 12;
    auto [plainBytes, ansiBytes] = write();
    EXPECT_NE(plainBytes.find(statLinePlain("NUMBER OF CALLERS  : ", 0, "0", "0")),
              std::string::npos);
    EXPECT_NE(plainBytes.find(statLinePlain("DOORS USAGE        : ", 0, "12", "0")),
              std::string::npos);
}

TEST_F(Reports, HeaderEdgeCases) {
    // An empty name or date leaves its surrounding spaces in place, hence the two spaces before
    // "from". The 60-letter name makes a line of 96 characters, wider than the 79 columns, and
    // then one space still stands on each side.
    struct Case {
        std::string bbsName;
        std::string firstLogDate;
        std::string line1, line2;
    } cases[] = {
        {"", "", spaces(21) + "Statistics based on callers to  from" + spaces(21),
         spaces(32) + " until 03-07-93" + spaces(32)},
        {std::string(60, 'N'), "03-01-93",
         " Statistics based on callers to " + std::string(60, 'N') + " from ",
         spaces(28) + "03-01-93 until 03-07-93" + spaces(28)},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        Io localIo(f);
        TextFile p(localIo), a(localIo);
        assignStandard(p, "p");
        assignStandard(a, "a");
        openForWriting(p);
        openForWriting(a);
        CallTallies t;
        resetTallies(t);
        t.firstLogDate.assign(c.firstLogDate);
        DoorNames d;
        writeReports({p, a}, {config, t, d, c.bbsName}, f);
        closeFile(p);
        EXPECT_EQ(f.files["p"].substr(0, 1 + c.line1.size() + 2 + c.line2.size() + 2),
                  "\x05" + c.line1 + "\r\n" + c.line2 + "\r\n");
    }
}

TEST_F(Reports, WinnerLines) {
    on(Statistic::MostReadBulletin);
    on(Statistic::MostUsedDoor);
    // No winners: the "none" forms; the door label then shows in the cyan
    // that the bulletin line left behind.
    auto [plainNone, ansiNone] = write();
    EXPECT_NE(plainNone.find("MOST READ BULLETIN : None Read Yet.\r\n"
                             "MOST USED DOOR     : None Used Yet.\r\n"),
              std::string::npos);
    EXPECT_NE(ansiNone.find("MOST READ BULLETIN : " + esc + "1;36mNone Read Yet.\r\n" +
                            "MOST USED DOOR     : " + esc + "1;36mNone Used Yet.\r\n"),
              std::string::npos);

    // The first report closed the fixture's files, so the case with winners gets new ones. It
    // reuses `config`, where both switches are still on.
    FakePlatform f;
    Io localIo(f);
    TextFile p(localIo), a(localIo);
    assignStandard(p, "p");
    assignStandard(a, "a");
    openForWriting(p);
    openForWriting(a);
    CallTallies t;
    resetTallies(t);
    // 1,234 of 5,000 reads is 24.68%, shown as 25%, and the count gets its comma. Door C has no
    // name in the empty DoorNames, so its brackets stay empty.
    t.bulletinsRead = 5000;
    t.bulletinHits[12] = 1234;
    t.doorHits['C' - 'A'] = 7;
    pickMostReadBulletin(t);
    pickMostUsedDoor(t);
    DoorNames d;
    writeReports({p, a}, {config, t, d, ""}, f);
    closeFile(p);
    EXPECT_NE(f.files["p"].find(
                  "MOST READ BULLETIN : BULLETIN #12 @ 1,234 times. (25% of Bulletins)\r\n"),
              std::string::npos);
    EXPECT_NE(f.files["p"].find("MOST USED DOOR     : DOOR \"C\" @ 7 times. ()\r\n"),
              std::string::npos);
}

TEST_F(Reports, WriteFailureStopsTheRun) {
    FakePlatform f;
    Io localIo(f);
    TextFile p(localIo), a(localIo);
    assignStandard(p, "p");
    assignStandard(a, "a");
    openForWriting(p);
    openForWriting(a);
    // Set after both files are open, so that the failure falls on writing the report and not on
    // the preparation.
    f.failCall(PlatformCall::Write, 1, dosError::shortTextWrite);
    CallTallies t;
    resetTallies(t);
    DoorNames d;
    try {
        // The error has to come out of writeReports itself, as the test closes neither file
        // afterwards. A normal return is therefore a failure, and an error with a number other
        // than 101 is one too.
        writeReports({p, a}, {config, t, d, std::string(60, 'x')}, f);
        ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, 101);
    }
}

} // namespace
