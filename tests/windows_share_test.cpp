// Sharing between the program and a BBS that holds its files open, as only
// Windows enforces it, and the built tally.exe on real files.
#include "platform/platform.h"
#include "platform/text_encoding.h"
#include "run/run.h"
#include "settings/bbs_name.h"
#include "test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tally;
using tally::test::configRecord;

namespace {

constexpr std::uint8_t compatibilityRead = 0x00; // the existence test's open
constexpr std::uint8_t readDenyNone = 0x40;      // the shared read-only open

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct RunResult {
    DWORD exitCode;
    std::string out;     // standard output
    std::string console; // standard error, where the console lines go
};

// Today as the report header shows it, MM-DD-YY.
std::string todayText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u-%02u", unsigned(now.wMonth), unsigned(now.wDay),
                  unsigned(now.wYear % 100));
    return text;
}

struct WindowsShare : ::testing::Test {
    System system = systemPlatform();
    Files* platform = system.files.get();
    fs::path dir;
    std::vector<HANDLE> held;

    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("tally-win-" + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        for (HANDLE h : held)
            CloseHandle(h);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Another program's open of a file, held until the test ends or it is let go.
    HANDLE hold(const std::string& name, DWORD access, DWORD share) {
        HANDLE h = CreateFileA(path(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name << ": error " << GetLastError();
        if (h != INVALID_HANDLE_VALUE) held.push_back(h);
        return h;
    }
    void letGo(HANDLE h) {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (*it == h) {
                CloseHandle(h);
                held.erase(it);
                return;
            }
        }
    }

    static bool appendThrough(HANDLE h, const std::string& bytes) {
        DWORD written = 0;
        return SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
               WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

    // Everything the platform gives from here to the end of the file.
    std::string readToEnd(Handle h) {
        std::string seen;
        char buffer[128];
        std::uint16_t got = 0;
        do {
            EXPECT_EQ(platform->read(h, buffer, sizeof buffer, got), 0);
            seen.append(buffer, got);
        } while (got > 0);
        return seen;
    }

    // Runs tally.exe in the site directory, as the BBS's batch file would.
    RunResult runTally() {
        char binary[MAX_PATH];
        EXPECT_NE(GetFullPathNameA(TALLY_BINARY, sizeof binary, binary, nullptr), 0u);
        fs::path outName = dir.parent_path() / (dir.filename().string() + ".out");
        fs::path errName = dir.parent_path() / (dir.filename().string() + ".err");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = CreateFileA(outName.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE err = CreateFileA(errName.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = out;
        start.hStdError = err;
        PROCESS_INFORMATION process{};
        std::string commandLine = std::string("\"") + binary + "\"";
        RunResult result{~DWORD(0), {}, {}};
        if (CreateProcessA(binary, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           dir.string().c_str(), &start, &process)) {
            WaitForSingleObject(process.hProcess, INFINITE);
            GetExitCodeProcess(process.hProcess, &result.exitCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            ADD_FAILURE() << "cannot start " << binary << ": error " << GetLastError();
        }
        CloseHandle(out);
        CloseHandle(err);
        result.out = readFile(outName);
        result.console = readFile(errName);
        fs::remove(outName);
        fs::remove(errName);
        return result;
    }
};

// The BBS keeps the log open for appending, sharing it or only letting others
// read; either way the shared read-only open gets in, reads what is appended
// while it reads, and does not lock out a BBS node that opens the log later.
TEST_F(WindowsShare, SharedReadBesideTheWritingBbs) {
    for (DWORD share : {DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE), DWORD(FILE_SHARE_READ)}) {
        SCOPED_TRACE(share == FILE_SHARE_READ ? "BBS denies writing" : "BBS shares all");
        writeFile(dir / "CALLERS.LOG", "03-01-93 first\r\n");
        HANDLE bbs = hold("CALLERS.LOG", GENERIC_WRITE, share);
        Handle h = noHandle;
        ASSERT_EQ(platform->open(path("CALLERS.LOG").c_str(), readDenyNone, h), 0);
        EXPECT_EQ(readToEnd(h), "03-01-93 first\r\n");
        EXPECT_TRUE(appendThrough(bbs, "CALLER #2\r\n"));
        EXPECT_EQ(readToEnd(h), "CALLER #2\r\n");
        letGo(bbs);

        // A node that starts while the log is being read.
        HANDLE node = hold("CALLERS.LOG", GENERIC_WRITE, share);
        EXPECT_TRUE(appendThrough(node, "CALLER #3\r\n"));
        EXPECT_EQ(readToEnd(h), "CALLER #3\r\n");
        letGo(node);
        EXPECT_EQ(platform->close(h), 0);
    }
}

// A BBS whose open lets nobody read keeps the shared open out with a sharing
// violation, and the existence test's compatibility open as well.
TEST_F(WindowsShare, OpensRefusedWhenTheHolderDeniesReading) {
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\n");
    for (DWORD share : {DWORD(0), DWORD(FILE_SHARE_WRITE)}) {
        SCOPED_TRACE(share == 0 ? "held exclusively" : "held denying reads");
        HANDLE bbs = hold("CALLERS.LOG", GENERIC_WRITE, share);
        for (std::uint8_t mode : {readDenyNone, compatibilityRead}) {
            Handle h = 0;
            EXPECT_EQ(platform->open(path("CALLERS.LOG").c_str(), mode, h),
                      dosError::sharingViolation)
                << "open mode " << int(mode);
            EXPECT_EQ(h, noHandle);
        }
        letGo(bbs);
    }
}

// The compatibility open gets in beside other readers, but not beside a
// program that has the file open for writing, even one that shares it.
TEST_F(WindowsShare, CompatibilityOpenOfTheExistenceTest) {
    writeFile(dir / "DOOR.LST", "Trade Wars\r\n");
    struct Case {
        const char* holder;
        DWORD access;
        DWORD share;
        std::uint16_t error;
    } cases[] = {
        {"a reader that shares reading", GENERIC_READ, FILE_SHARE_READ, 0},
        {"a reader that shares all", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
        {"a writer that shares all", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
         dosError::sharingViolation},
        {"a writer that shares reading", GENERIC_WRITE, FILE_SHARE_READ,
         dosError::sharingViolation},
        {"an exclusive reader", GENERIC_READ, 0, dosError::sharingViolation},
    };
    for (const auto& c : cases) {
        HANDLE other = hold("DOOR.LST", c.access, c.share);
        Handle h = noHandle;
        EXPECT_EQ(platform->open(path("DOOR.LST").c_str(), compatibilityRead, h), c.error)
            << c.holder;
        if (h != noHandle) {
            EXPECT_EQ(platform->close(h), 0);
        }
        letGo(other);
    }

    // While the compatibility open lasts, others may open to read, not to write.
    Handle h = noHandle;
    ASSERT_EQ(platform->open(path("DOOR.LST").c_str(), compatibilityRead, h), 0);
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE reader = CreateFileA(path("DOOR.LST").c_str(), GENERIC_READ, all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    HANDLE writer = CreateFileA(path("DOOR.LST").c_str(), GENERIC_WRITE, all, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_EQ(platform->close(h), 0);
}

// The files in the site directory, by name.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A caller log that the BBS holds shut against readers ends the run at its
// size query with run-time error 32, told on the console; yesterday's
// reports stay as they were.
TEST_F(WindowsShare, RunStopsWhenTheLogIsHeldShut) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "TODAY.ANS", "TODAY.TXT"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    writeFile(dir / "TODAY.ANS", "yesterday's bulletin");
    const auto names = namesIn(dir);
    hold("CALLERS.LOG", GENERIC_READ | GENERIC_WRITE, 0);
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 32u);
    EXPECT_EQ(r.out.rfind("Runtime error 032 at ", 0), 0u) << r.out;
    ASSERT_GE(r.out.size(), 3u);
    EXPECT_EQ(r.out.substr(r.out.size() - 3), ".\r\n");
    EXPECT_EQ(r.console.rfind("TALLY v.2.01\r\ntally: cannot open CALLERS.LOG: ", 0), 0u)
        << r.console;
    EXPECT_EQ(readFile(dir / "TODAY.ANS"), "yesterday's bulletin");
    EXPECT_EQ(namesIn(dir), names);
}

// A BBS node that shows the bulletin holds it open without delete sharing,
// so it cannot be replaced: the finished report is written over it instead.
// Held with delete sharing, it is replaced as any other.
TEST_F(WindowsShare, ReportHeldByTheBbsIsWrittenInPlace) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "TODAY.ANS", "TODAY.TXT"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    for (DWORD share : {DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE),
                        DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
        writeFile(dir / "TODAY.ANS", std::string(3000, 'y'));
        writeFile(dir / "TODAY.TXT", "yesterday's plain bulletin");
        const auto names = namesIn(dir);
        HANDLE node = hold("TODAY.ANS", GENERIC_READ, share);
        RunResult r = runTally();
        letGo(node);
        EXPECT_EQ(r.exitCode, 0u) << share << ": " << r.out << r.console;
        const std::string ansi = readFile(dir / "TODAY.ANS");
        EXPECT_EQ(ansi.rfind("\x1b[1;30m\r\n\x05", 0), 0u) << share;
        EXPECT_EQ(ansi.substr(ansi.size() - 4), "\x05\x10\r\n") << share;
        EXPECT_EQ(namesIn(dir), names) << share;
    }
}

// The BBS may rename or delete its log, a nightly rotation, while tally
// reads it; the read goes on.
TEST_F(WindowsShare, BbsMayRotateTheLogWhileItIsRead) {
    writeFile(dir / "CALLERS.LOG", std::string(200000, 'x'));
    Handle h = noHandle;
    ASSERT_EQ(platform->open(path("CALLERS.LOG").c_str(), readDenyNone, h), 0);
    EXPECT_TRUE(MoveFileA(path("CALLERS.LOG").c_str(), path("CALLERS.OLD").c_str()))
        << GetLastError();
    EXPECT_EQ(readToEnd(h).size(), 200000u);
    EXPECT_EQ(platform->close(h), 0);
}

// CON names the console, which a report cannot be created on: the run stops
// at the ANSI report's create, in any directory, and makes no file for it.
TEST_F(WindowsShare, ReportToTheConsoleDevice) {
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    for (const char* console : {"CON", "con.ans", ".\\CON"}) {
        writeFile(dir / "TALLY2.CFG", configRecord("", console, "TODAY.TXT"));
        RunResult r = runTally();
        std::printf("[          ] report on %s: exit %lu, %s", console, r.exitCode, r.out.c_str());
        EXPECT_NE(r.exitCode, 0u) << console;
        const std::string place = " at 0001:0040.\r\n";
        ASSERT_GE(r.out.size(), place.size()) << console;
        EXPECT_EQ(r.out.substr(r.out.size() - place.size()), place) << console;
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"CALLERS.LOG", "TALLY2.CFG"})) << console;
    }
}

// A configuration that another program holds exclusively counts as missing.
TEST_F(WindowsShare, ConfigurationHeldExclusivelyCountsAsMissing) {
    const std::string config = configRecord("", "TODAY.ANS", "TODAY.TXT");
    writeFile(dir / "TALLY2.CFG", config);
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\n");
    HANDLE tlinst = hold("TALLY2.CFG", GENERIC_READ | GENERIC_WRITE, 0);
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.console.rfind("TALLY v.2.01\r\ntally: no TALLY2.CFG to read in ", 0), 0u)
        << r.console;
    const std::string message = "\r\nPlease run TLINST before running TALLY2 !\r\n";
    EXPECT_EQ(r.console.substr(r.console.size() - message.size()), message) << r.console;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir / "TODAY.TXT"));
    EXPECT_FALSE(fs::exists(dir / "TODAY.ANS"));

    // Once let go, the same site runs through.
    letGo(tlinst);
    r = runTally();
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(readFile(dir / "TALLY2.CFG"), config);
}

// Windows names one file in many spellings; a report over the log is refused
// in each of them, and the log is left as it was.
TEST_F(WindowsShare, ReportOverTheLogInAnotherSpelling) {
    const std::string log = "03-01-93\r\nCALLER #1\r\n";
    writeFile(dir / "CALLERS.LOG", log);
    ASSERT_TRUE(CreateHardLinkA(path("ALIAS.TXT").c_str(), path("CALLERS.LOG").c_str(), nullptr));
    for (const char* report : {"callers.log", ".\\Callers.Log", "./CALLERS.LOG", "ALIAS.TXT"}) {
        writeFile(dir / "TALLY2.CFG", configRecord("", "TODAY.ANS", report));
        RunResult r = runTally();
        EXPECT_EQ(r.exitCode, 5u) << report;
        EXPECT_EQ(r.out.rfind("Runtime error 005 at ", 0), 0u) << report << ": " << r.out;
        EXPECT_EQ(readFile(dir / "CALLERS.LOG"), log) << report;
    }
}

// A report sent to the NUL device is written and thrown away, as on DOS.
TEST_F(WindowsShare, ReportToTheNulDevice) {
    Handle h = noHandle;
    ASSERT_EQ(platform->create("NUL", h), 0);
    EXPECT_TRUE(platform->isDevice(h));
    std::uint16_t written = 0;
    EXPECT_EQ(platform->write(h, "gone\r\n", 6, written), 0);
    EXPECT_EQ(written, 6);
    EXPECT_EQ(platform->close(h), 0);

    writeFile(dir / "TALLY2.CFG", configRecord("", "NUL", "TODAY.TXT"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(readFile(dir / "TODAY.TXT").find("NUMBER OF CALLERS  : "), std::string::npos);
}

// The kept reports of the example site are those of the Linux build; tally.exe
// makes the same bytes while the BBS has the log open for appending, with the
// directories written the Windows way.
TEST_F(WindowsShare, ReportsMatchTheKeptOnesWhileTheBbsHoldsTheLog) {
    if (!builtInBbsName().empty()) GTEST_SKIP() << "the kept reports are for an unnamed BBS";
    const fs::path data = fs::path(TALLY_TEST_DATA) / "mixed";
    fs::create_directories(dir / "LOGS");
    fs::create_directories(dir / "REPORTS");
    fs::copy_file(data / "CALLERS.LOG", dir / "LOGS" / "CALLERS.LOG");
    fs::copy_file(data / "DOOR.LST", dir / "DOOR.LST");
    writeFile(dir / "TALLY2.CFG",
              configRecord("LOGS\\", "REPORTS\\TODAY.ANS", "REPORTS\\TODAY.TXT"));
    const std::string log = readFile(dir / "LOGS" / "CALLERS.LOG");
    hold("LOGS\\CALLERS.LOG", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);

    std::string before = todayText();
    RunResult r = runTally();
    std::string after = todayText();
    ASSERT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(r.console, "TALLY v.2.01\r\nCallers Log Size Is : " + std::to_string(log.size()) +
                             " bytes.\r\nNow Processing LOGS\\CALLERS.LOG...\r\nDone.\r\n");
    EXPECT_EQ(r.out, "");
    for (const char* kind : {"TXT", "ANS"}) {
        std::string expected = readFile(data / (std::string("expected.") + kind));
        std::string actual = readFile(dir / "REPORTS" / (std::string("TODAY.") + kind));
        auto at = expected.find("MM-DD-YY");
        ASSERT_NE(at, std::string::npos) << kind;
        std::string withBefore = expected, withAfter = expected;
        withBefore.replace(at, 8, before);
        withAfter.replace(at, 8, after);
        EXPECT_TRUE(actual == withBefore || actual == withAfter) << kind << " report:\n" << actual;
    }
    EXPECT_EQ(readFile(dir / "LOGS" / "CALLERS.LOG"), log);
}

// A BBS name typed in the ANSI code page (the arguments' encoding) goes
// into code page 437 with the system's converters, and is shown back as
// typed.
TEST(WindowsText, NameInTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are written in code page 1252";
    EXPECT_EQ(codePage437FromSystem("CAF\xC9 BBS").bytes, "CAF\x90 BBS");
    EXPECT_EQ(codePage437FromSystem("HARBOR").bytes, "HARBOR");
    const CodePage437Text euro = codePage437FromSystem("EURO \x80");
    EXPECT_EQ(euro.bytes, "");
    EXPECT_NE(euro.problem.find("'\x80' (U+20AC) is not in code page 437"), std::string::npos)
        << euro.problem;
    EXPECT_EQ(systemFromCodePage437("CAF\x90"), "CAF\xC9");
}

} // namespace
