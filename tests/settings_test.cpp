#include "settings/config.h"
#include "settings/doors.h"
#include "share/io.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tally;

namespace {

// A record with recognisable bytes everywhere.
std::string sampleRecord() {
    std::string r(configRecordSize, '\0');
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<char>(i * 7 + 3);
    r[61] = 4;
    r.replace(62, 4, "C:\\X");
    return r;
}

struct SettingsTest : ::testing::Test {
    FakePlatform fake;
    Io io{fake};
};

TEST_F(SettingsTest, ConfigLoadsTheFirst263Bytes) {
    for (std::size_t size : {263u, 300u}) {
        std::string bytes = sampleRecord() + std::string(size - configRecordSize, 'Z');
        fake.files["tally2.cfg"] = bytes;
        ReportConfig config;
        loadConfig(io, "tally2.cfg", config);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&config), configRecordSize),
                  bytes.substr(0, configRecordSize));
        EXPECT_EQ(config.logDirectory.view(), "C:\\X");
        EXPECT_EQ(fake.openModes.back(), 0x40) << "read while the BBS may hold it";
        EXPECT_EQ(fake.openHandleCount(), 0u);
    }
}

TEST_F(SettingsTest, ShortConfigStopsWithError100) {
    for (std::size_t size : {262u, 0u}) {
        fake.files["tally2.cfg"] = sampleRecord().substr(0, size);
        ReportConfig config;
        try {
            loadConfig(io, "tally2.cfg", config);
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
    fake.files["tally2.cfg"] = std::string(configRecordSize, '\0');
    ReportConfig config;
    loadConfig(io, "TALLY2.CFG", config);
    EXPECT_EQ(config.logDirectory.view(), "C:\\X");
}

TEST(ConfigRecord, SwitchesAndTexts) {
    std::uint8_t bytes[configRecordSize] = {};
    bytes[244] = 1;   // doors usage
    bytes[256] = 255; // 9600
    bytes[262] = 7;   // most used door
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
    EXPECT_EQ(0, std::memcmp(bytes, again, configRecordSize));
}

struct DoorCase {
    const char* what;
    std::string list;
    std::string expected[26];
};

TEST_F(SettingsTest, DoorList) {
    std::string thirty;
    for (int i = 1; i <= 30; ++i)
        thirty += "door " + std::to_string(i) + "\r\n";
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

} // namespace
