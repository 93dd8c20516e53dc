/*
 * Checks how a settings file is read and changed: a fixed record of 263 bytes comes first, then
 * tagged entries such as the BBS name and the paths of further outputs. Tests that load a file put
 * hand-built bytes into the fake platform's file table, run the load through Io and compare what
 * comes out, along with open modes and leftover handles. Tests of the pure byte functions use
 * plain TEST and need no platform. The encode functions build input as well as being checked
 * themselves, byte for byte in the case of the BBS name. Door lists are covered too, with the line
 * end and Ctrl-Z rules they follow.
 */
#include "settings/bbs_name.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "settings/outputs.h"
#include "settings/tagged_settings.h"
#include "share/io.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using namespace tally;

namespace {

// A record with recognisable bytes everywhere.
std::string sampleRecord() {
    std::string r(configRecordSize, '\0');
    // The values wrap at 256, and since 7 is odd none returns within 256 positions, so a load that
    // is shifted by a few bytes cannot compare equal.
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<char>(i * 7 + 3);
    // A length byte at 61 and its text from 62 form the field read back as logDirectory. The plain
    // pattern would give a length of 61 * 7 + 3 = 430, wrapped to 174.
    r[61] = 4;
    r.replace(62, 4, "C:\\X");
    return r;
}

struct SettingsTest : ::testing::Test {
    FakePlatform fake;
    // Built from fake, so it has to be declared after it: members are initialised in the order
    // they are declared. Each test gets a new pair, so files and recorded calls do not carry over.
    Io io{fake};
};

TEST_F(SettingsTest, ConfigLoadsTheFirst263Bytes) {
    // 263 is a file that ends with the record; 300 adds 37 bytes of Z, which must not disturb the
    // load.
    for (std::size_t size : {263u, 300u}) {
        std::string bytes = sampleRecord() + std::string(size - configRecordSize, 'Z');
        fake.files["tally2.cfg"] = bytes;
        ReportConfig config;
        loadConfig(io, "tally2.cfg", config);
        // Compares the object's own memory with the file, so the fields of ReportConfig must lie
        // exactly as in the record. Reordering or padding them fails here.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&config), configRecordSize),
                  bytes.substr(0, configRecordSize));
        EXPECT_EQ(config.logDirectory.view(), "C:\\X");
        EXPECT_EQ(fake.openModes.back(), 0x40) << "read while the BBS may hold it";
        EXPECT_EQ(fake.openHandleCount(), 0u);
    }
}

TEST_F(SettingsTest, ShortConfigStopsWithError100) {
    // One byte too few and an empty file are treated alike: the load throws instead of leaving a
    // partly filled config to the caller.
    for (std::size_t size : {262u, 0u}) {
        fake.files["tally2.cfg"] = sampleRecord().substr(0, size);
        ReportConfig config;
        try {
            loadConfig(io, "tally2.cfg", config);
            // Reached only if the load returns normally. ADD_FAILURE does not end the test, so the
            // other size is still tried.
            ADD_FAILURE() << size << " bytes loaded";
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number, 100);
        }
    }
}

// The name's letter case is matched once, by the run; the load takes the
// path it is given.
TEST_F(SettingsTest, ConfigLoadsFromThePathGiven) {
    fake.files["TALLY2.CFG"] = sampleRecord();
    // A decoy whose length bytes are all zero: if the load picked this spelling, logDirectory
    // would come back empty.
    fake.files["tally2.cfg"] = std::string(configRecordSize, '\0');
    ReportConfig config;
    loadConfig(io, "TALLY2.CFG", config);
    EXPECT_EQ(config.logDirectory.view(), "C:\\X");
}

TEST(ConfigRecord, SwitchesAndTexts) {
    // All zeros to begin with, so a switch that is not set below, such as FilesDownloaded, must
    // read as off.
    std::uint8_t bytes[configRecordSize] = {};
    bytes[244] = 1;   // doors usage
    // Any value but zero has to count as on; 1, 255 and 7 stand for that here.
    bytes[256] = 255; // 9600
    bytes[262] = 7;   // most used door
    // The view is held to 60 characters. With its length byte at 183 the text fills 184 to 243, so
    // a longer view would run into the switch at 244.
    bytes[183] = 200; // a length outside the format
    ReportConfig config;
    decodeConfig(bytes, config);
    EXPECT_TRUE(config.shows(Statistic::DoorsUsage));
    EXPECT_TRUE(config.shows(Statistic::Connects9600));
    EXPECT_TRUE(config.shows(Statistic::MostUsedDoor));
    EXPECT_FALSE(config.shows(Statistic::FilesDownloaded));
    EXPECT_EQ(config.plainReportPath.view().size(), 60u);
    std::uint8_t again[configRecordSize];
    encodeConfig(config, again);
    // The raw bytes survive decoding and encoding: 255 and 7 do not become 1, and the length 200
    // is not written back as 60.
    EXPECT_EQ(0, std::memcmp(bytes, again, configRecordSize));
}

struct DoorCase {
    const char* what;
    std::string list;
    // One entry for each letter, A first. Entries a case leaves out are empty strings, so each
    // case also states that the remaining letters have no name.
    std::string expected[26];
};

TEST_F(SettingsTest, DoorList) {
    std::string thirty;
    for (int i = 1; i <= 30; ++i)
        thirty += "door " + std::to_string(i) + "\r\n";
    // The first line end decides how a list is split: after an LF, both LF and CR LF end a line,
    // but after a CR LF a lone LF stays inside the name, as in "b\nc". Empty lines use up their
    // letter, so "e" after an empty fourth line belongs to E. The Ctrl-Z literal is split in two
    // because the f after it would otherwise be read as part of the hex escape.
    const DoorCase cases[] = {
        {"three lines", "Chess\r\nPoker\r\nTrade\r\n", {"Chess", "Poker", "Trade"}},
        {"empty file", "", {}},
        {"empty line 4", "a\r\nb\r\nc\r\n\r\ne\r\n", {"a", "b", "c", "", "e"}},
        {"blanks stay", "  Chess  \r\n", {"  Chess  "}},
        {"Ctrl-Z in line 5",
         "a\r\nb\r\nc\r\nd\r\nhal\x1a"
         "f\r\ng\r\n",
         {"a", "b", "c", "d", "hal"}},
        {"LF only", "a\nb\nc\n", {"a", "b", "c"}},
        {"LF first, then CR LF", "a\nb\r\nc", {"a", "b", "c"}},
        {"an LF list with one CR LF line", "Chess\nPoker\r\nTrade\n", {"Chess", "Poker", "Trade"}},
        {"LF inside a line of a CR LF list", "a\r\nb\nc\r\nd", {"a", "b\nc", "d"}},
        {"long line", std::string(300, 'L') + "\r\nB\r\n", {std::string(255, 'L'), "B"}},
    };
    for (const auto& c : cases) {
        fake.files["door.lst"] = c.list;
        // New for each case, so a letter without a line cannot show a name from the case before.
        DoorNames doors;
        loadDoorNames(io, "door.lst", doors);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            EXPECT_EQ(doors.of(letter).view(), c.expected[letter - 'A']) << c.what << " " << letter;
        EXPECT_EQ(fake.openHandleCount(), 0u);
    }
    fake.files["door.lst"] = thirty;
    DoorNames doors;
    loadDoorNames(io, "door.lst", doors);
    EXPECT_EQ(doors.of('A').view(), "door 1");
    EXPECT_EQ(doors.of('Z').view(), "door 26");
}

// The BBS name's trailer, byte for byte: the tag, a length byte, the name in
// 60 positions with zeros after it.
TEST(BbsNameTrailer, Bytes) {
    const std::string trailer = encodeTrailer("HARBOR\x90");
    // The sizes add up as 8 for the tag, 1 for the length, 7 for the name and 53 zeros, 69 in all.
    // The byte 0x90 counts as one character and passes through unchanged.
    EXPECT_EQ(trailer, std::string("BBS-NAME") + '\x07' + "HARBOR\x90" + std::string(53, '\0'));
    EXPECT_EQ(trailer.size(), bbsNameTrailerSize);
    EXPECT_EQ(trailerName(trailer), "HARBOR\x90");
    // The entry ends after its 60 positions, not after its name, and takes in nothing of "rest".
    EXPECT_EQ(settingEntries(trailer + "rest").front().size, trailer.size());
}

TEST(BbsNameTrailer, WhatCountsAsOne) {
    struct Case {
        const char* what;
        std::string afterRecord;
        // No value means there is no trailer; an empty string means a trailer that holds an empty
        // name. The two must stay apart, since only the first falls back to the built-in name.
        std::optional<std::string> name;
    } cases[] = {
        {"nothing after the record", "", std::nullopt},
        {"other bytes", std::string(37, 'Z'), std::nullopt},
        {"the tag in another case",
         "bbs-name\x03"
         "ABC",
         std::nullopt},
        {"the tag alone", "BBS-NAME", std::nullopt},
        {"an empty name", encodeTrailer(""), ""},
        {"a length above 60", "BBS-NAME\xC8" + std::string(60, 'n') + "XYZ", std::string(60, 'n')},
        {"cut short",
         "BBS-NAME\x0A"
         "ABC",
         "ABC"},
    };
    for (const auto& c : cases) {
        auto name = trailerName(c.afterRecord);
        EXPECT_EQ(name.has_value(), c.name.has_value()) << c.what;
        // Both are tested before either is dereferenced; a mismatch has already been reported
        // above.
        if (name && c.name) {
            EXPECT_EQ(*name, *c.name) << c.what;
        }
    }
}

// Only a file whose bytes after the record begin with the tag names the BBS;
// any other takes the build's name, as before the trailer.
TEST_F(SettingsTest, BbsNameComesFromTheTrailer) {
    // An empty name in a trailer stays empty and is not replaced by the built-in one. The last
    // file promises 5 characters but ends after 2, and those 2 are the name.
    struct Case {
        std::string file;
        std::string name;
    } cases[] = {
        {sampleRecord(), std::string(builtInBbsName())},
        {sampleRecord() + std::string(37, 'Z'), std::string(builtInBbsName())},
        {sampleRecord() + encodeTrailer("THE TEST BBS"), "THE TEST BBS"},
        {sampleRecord() + encodeTrailer("") + "more", ""},
        {sampleRecord() + "BBS-NAME\x05"
                          "AB",
         "AB"},
    };
    for (const auto& c : cases) {
        fake.files["tally2.cfg"] = c.file;
        BbsName name;
        loadBbsName(io, "tally2.cfg", name);
        EXPECT_EQ(name.view(), c.name) << c.file.size();
        EXPECT_EQ(fake.openModes.back(), 0x40) << "read while the BBS may hold it";
        EXPECT_EQ(fake.openHandleCount(), 0u);
    }
}

TEST_F(SettingsTest, BbsNameReadFailureStopsTheRun) {
    fake.files["tally2.cfg"] = sampleRecord() + encodeTrailer("X");
    // Makes the first read fail with error 5. The file itself is well formed, so the failure can
    // only come from that read.
    fake.failCall(PlatformCall::Read, 1, 5);
    BbsName name;
    try {
        loadBbsName(io, "tally2.cfg", name);
        ADD_FAILURE() << "read";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, 5);
        // The error names the place it is reported from as well as its number, and both halves of
        // that place are fixed here.
        EXPECT_EQ(e.site.segment, 0x0006);
        EXPECT_EQ(e.site.offset, 0x0040);
    }
}

// The entries after the record: known and unknown tags side by side, the
// BBS name in its fixed form, and the bytes that follow the last entry.
TEST(TaggedSettings, EntriesAreReadInTheirForms) {
    // Eight bytes of tag, a length byte and exactly that many bytes of value; only the BBS name is
    // padded to a fixed size. That lets a reader step over tags it does not know.
    const std::string unknown = std::string("FUTURE-1") + '\x03' + "abc";
    const std::string after = encodeTrailer("HARBOR") + unknown +
                              encodeSetting(jsonReportTag, "out/COUNTS.JSON") + "\x01zz";
    auto entries = settingEntries(after);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].tag, bbsNameTag);
    EXPECT_EQ(entries[0].value, "HARBOR");
    EXPECT_EQ(entries[0].size, bbsNameTrailerSize);
    EXPECT_EQ(entries[1].tag, "FUTURE-1");
    EXPECT_EQ(entries[1].value, "abc");
    EXPECT_EQ(entries[2].value, "out/COUNTS.JSON");
    EXPECT_EQ(entries[2].offset + entries[2].size, after.size() - 3) << "\x01zz is no entry";
    EXPECT_EQ(settingValue(after, htmlReportTag), std::nullopt);

    // A path entry cut short by the file's end holds what is there.
    const std::string cutBytes = std::string("HTML-OUT") + '\x09' + "ab";
    auto cut = settingEntries(cutBytes);
    ASSERT_EQ(cut.size(), 1u);
    // The length byte says 9 but only 2 bytes follow. The entry still counts, and the flag tells
    // it from a whole one.
    EXPECT_TRUE(cut[0].cutShort);
    EXPECT_EQ(cut[0].value, "ab");
}

// Changing one entry keeps every other byte after the record: unknown tags,
// the other entries and what follows them; a new BBS name goes first, where
// tally has always looked, a new path after the last entry.
TEST(TaggedSettings, PutKeepsEverythingElse) {
    const std::string unknown = std::string("FUTURE-1") + '\x03' + "abc";
    const std::string tail = "\x01zz";
    // New paths go before any bytes that are not entries, because reading stops at the first of
    // those and would miss a path behind them. In the last case the entry promises 4 bytes and has
    // 2, so two zeros are added first; otherwise the start of the new tag would be read as the
    // rest of its value.
    struct Case {
        const char* what;
        std::string before;
        std::string_view tag;
        // No value removes the entry instead of storing an empty one.
        std::optional<std::string_view> value;
        std::string after;
    } cases[] = {
        {"a path into an empty tail", "", jsonReportTag, "C.JSON",
         encodeSetting(jsonReportTag, "C.JSON")},
        {"a path after the entries, before other bytes", encodeTrailer("N") + unknown + tail,
         htmlReportTag, "S.HTML",
         encodeTrailer("N") + unknown + encodeSetting(htmlReportTag, "S.HTML") + tail},
        {"a path replaced where it stands", encodeSetting(jsonReportTag, "OLD.JSON") + unknown,
         jsonReportTag, "NEW", encodeSetting(jsonReportTag, "NEW") + unknown},
        {"a path removed", unknown + encodeSetting(jsonReportTag, "OLD.JSON") + tail, jsonReportTag,
         std::nullopt, unknown + tail},
        {"a BBS name put first", unknown + encodeSetting(jsonReportTag, "C"), bbsNameTag, "N",
         encodeTrailer("N") + unknown + encodeSetting(jsonReportTag, "C")},
        {"a BBS name before other bytes", std::string(37, 'z'), bbsNameTag, "N",
         encodeTrailer("N") + std::string(37, 'z')},
        {"a last entry cut short is completed first", std::string("FUTURE-1") + '\x04' + "ab",
         jsonReportTag, "C",
         std::string("FUTURE-1") + '\x04' + "ab" + std::string(2, '\0') +
             encodeSetting(jsonReportTag, "C")},
    };
    for (const auto& c : cases) {
        std::string bytes = c.before;
        putSetting(bytes, c.tag, c.value);
        EXPECT_EQ(bytes, c.after) << c.what;
        EXPECT_EQ(settingValue(bytes, c.tag), c.value) << c.what;
    }
}

// The run reads the paths of the new outputs from the file, and the outputs
// come in the order the run makes them.
TEST_F(SettingsTest, SiteSettingsNameTheOutputs) {
    // HTML stands before JSON in the file on purpose: the list below has JSON first, so its order
    // does not come from the file.
    fake.files["tally2.cfg"] = sampleRecord() + encodeTrailer("THE TEST BBS") +
                               encodeSetting(htmlReportTag, "web/STATS.HTML") +
                               encodeSetting(jsonReportTag, "COUNTS.JSON");
    SiteSettings settings;
    loadSiteSettings(io, "tally2.cfg", settings);
    EXPECT_EQ(settings.bbsName.view(), "THE TEST BBS");
    EXPECT_EQ(fake.openHandleCount(), 0u);

    ReportConfig config;
    std::vector<std::pair<OutputKind, std::string>> outputs;
    for (const auto& output : configuredOutputs(config, settings.afterRecord))
        outputs.emplace_back(output.kind, output.path);
    // The two reports are listed even though this config gives them no path; the other two appear
    // only when an entry names one.
    EXPECT_EQ(outputs, (std::vector<std::pair<OutputKind, std::string>>{
                           {OutputKind::PlainReport, ""},
                           {OutputKind::AnsiReport, ""},
                           {OutputKind::CountsJson, "COUNTS.JSON"},
                           {OutputKind::HtmlPage, "web/STATS.HTML"}}));
    EXPECT_EQ(configuredOutputs(config, encodeTrailer("X")).size(), 2u) << "a site without them";
    EXPECT_EQ(configuredOutputs(config, encodeSetting(jsonReportTag, "")).size(), 2u)
        << "an empty path asks for none";
}

} // namespace
