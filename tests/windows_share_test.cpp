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
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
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

    // A program started in the site directory, as the BBS's batch file
    // would start it, with its output streams in files outside it.
    struct Started {
        PROCESS_INFORMATION process{};
        fs::path outName, errName;
    };
    Started start(const char* program, const std::string& arguments = {}) {
        static std::atomic<int> serial{0};
        char binary[MAX_PATH];
        EXPECT_NE(GetFullPathNameA(program, sizeof binary, binary, nullptr), 0u);
        Started started;
        std::string stem = dir.filename().string() + "-" + std::to_string(serial++);
        started.outName = fs::temp_directory_path() / (stem + ".out");
        started.errName = fs::temp_directory_path() / (stem + ".err");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = CreateFileA(started.outName.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE err = CreateFileA(started.errName.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        std::string commandLine = std::string("\"") + binary + "\"" + arguments;
        // Under load wine now and then loses a new process before it has
        // begun (error 1359, an internal error): nothing of the program ran,
        // so that start alone is made again, and told.
        for (int attempt = 1;; ++attempt) {
            if (CreateProcessA(binary, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               dir.string().c_str(), &startup, &started.process))
                break;
            const DWORD error = GetLastError();
            if (error == ERROR_INTERNAL_ERROR && attempt < 3) {
                std::printf("[          ] %s did not start (error %lu); started again\n", binary,
                            static_cast<unsigned long>(error));
                continue;
            }
            ADD_FAILURE() << "cannot start " << binary << ": error " << error;
            break;
        }
        CloseHandle(out);
        CloseHandle(err);
        return started;
    }
    // Waits for the program, for up to `limit` ms (then it is ended, and the
    // exit code is ~0).
    RunResult finish(Started& started, DWORD limit = 60000) {
        RunResult result{~DWORD(0), {}, {}};
        if (started.process.hProcess) {
            if (WaitForSingleObject(started.process.hProcess, limit) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "still running after " << limit << " ms";
                TerminateProcess(started.process.hProcess, ~0u);
                WaitForSingleObject(started.process.hProcess, INFINITE);
            }
            GetExitCodeProcess(started.process.hProcess, &result.exitCode);
            CloseHandle(started.process.hThread);
            CloseHandle(started.process.hProcess);
        }
        result.out = readFile(started.outName);
        result.console = readFile(started.errName);
        fs::remove(started.outName);
        fs::remove(started.errName);
        return result;
    }
    RunResult runTally() {
        Started started = start(TALLY_BINARY);
        return finish(started);
    }
    RunResult runTlinst(const std::string& arguments, DWORD limit = 60000) {
        Started started = start(TLINST_BINARY, arguments);
        return finish(started, limit);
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

// A configuration that another program holds exclusively stops the run as a
// missing one does, but the line before says why instead of calling it missing.
TEST_F(WindowsShare, ConfigurationHeldExclusivelySaysWhy) {
    const std::string config = configRecord("", "TODAY.ANS", "TODAY.TXT");
    writeFile(dir / "TALLY2.CFG", config);
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\n");
    HANDLE tlinst = hold("TALLY2.CFG", GENERIC_READ | GENERIC_WRITE, 0);
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.console.rfind("TALLY v.2.01\r\ntally: cannot read TALLY2.CFG: sharing violation "
                              "(error 32)\r\n",
                              0),
              0u)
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

// A program that holds the configuration with delete access (an editor that
// saves by renaming, a backup) shares it all the same; the existence test
// opens it as the load does, so the run goes through.
TEST_F(WindowsShare, ConfigurationHeldWithDeleteAccessIsFound) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "TODAY.ANS", "TODAY.TXT"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    hold("TALLY2.CFG", GENERIC_READ | DELETE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 0u) << r.out << r.console;
    EXPECT_EQ(r.console.find("Please run TLINST"), std::string::npos) << r.console;
    EXPECT_TRUE(fs::exists(dir / "TODAY.TXT"));
}

// A ':' after the drive letter names a stream of a file on NTFS: a report
// at "CALLERS.LOG:x" would hide inside the log. Such a report path is
// refused with 3 before anything is made, and the log stays as it was.
TEST_F(WindowsShare, ReportPathNamingAStreamIsRefused) {
    const std::string log = "03-01-93\r\nCALLER #1\r\n";
    writeFile(dir / "CALLERS.LOG", log);
    for (const char* report : {"CALLERS.LOG:x", "TODAY.TXT:x", ".\\TODAY.TXT::$DATA"}) {
        writeFile(dir / "TALLY2.CFG", configRecord("", "TODAY.ANS", report));
        RunResult r = runTally();
        EXPECT_EQ(r.exitCode, 3u) << report << ": " << r.out << r.console;
        EXPECT_EQ(r.out.rfind("Runtime error 003 at 0001:0030.", 0), 0u) << report << ": " << r.out;
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"CALLERS.LOG", "TALLY2.CFG"})) << report;
        EXPECT_EQ(readFile(dir / "CALLERS.LOG"), log) << report;
    }
    // As a log directory it is refused where the log is first opened.
    writeFile(dir / "TALLY2.CFG", configRecord("CALLERS.LOG:x\\", "TODAY.ANS", "TODAY.TXT"));
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 3u) << r.out << r.console;
    EXPECT_EQ(r.out.rfind("Runtime error 003 at 0001:0050.", 0), 0u) << r.out;
}

// A reader that holds the report for a moment (shorter than the 2 s the
// replace waits) does not make the run fall back or fail: the report is
// replaced once it is let go. tlinst's replace waits the same way.
TEST_F(WindowsShare, ReplaceWaitsForAReaderOfAMoment) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "TODAY.ANS", "TODAY.TXT"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    for (const char* name : {"TODAY.ANS", "TALLY2.CFG"}) {
        if (std::string(name) == "TODAY.ANS") writeFile(dir / name, "yesterday");
        HANDLE reader = hold(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        Handle created = noHandle;
        std::string newName;
        ASSERT_EQ(platform->createBeside(path(name).c_str(), newName, created), 0);
        const std::string bytes = std::string(name) == "TODAY.ANS" ? "today" : readFile(dir / name);
        std::uint16_t written = 0;
        ASSERT_EQ(platform->write(created, bytes.data(), std::uint16_t(bytes.size()), written), 0);
        ASSERT_EQ(platform->close(created), 0);
        auto before = std::chrono::steady_clock::now();
        std::thread letGoLater([&] {
            Sleep(300);
            letGo(reader);
        });
        EXPECT_EQ(platform->replace(newName.c_str(), path(name).c_str()), 0) << name;
        letGoLater.join();
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
        EXPECT_EQ(readFile(dir / name), bytes) << name;
    }
    // One that stays past the 2 s is told, and nothing has changed.
    hold("TODAY.ANS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    Handle created = noHandle;
    std::string newName;
    ASSERT_EQ(platform->createBeside(path("TODAY.ANS").c_str(), newName, created), 0);
    ASSERT_EQ(platform->close(created), 0);
    EXPECT_EQ(platform->replace(newName.c_str(), path("TODAY.ANS").c_str()),
              dosError::accessDenied);
    EXPECT_EQ(readFile(dir / "TODAY.ANS"), "today");
    EXPECT_EQ(platform->remove(newName.c_str()), 0);
}

// tlinst's lock is a file beside the configuration. A directory of its
// name, left behind, would keep it waiting for ever; it waits 2 s, then says
// what is in the way and changes nothing. (A read-only file left there is
// told the same way; wine, run as root, opens it for writing all the same.)
TEST_F(WindowsShare, TlinstSaysWhatKeepsItsLock) {
    const std::string config = configRecord("", "TODAY.ANS", "TODAY.TXT");
    writeFile(dir / "TALLY2.CFG", config);
    fs::create_directory(dir / "TALLY2.CFG.LCK");
    auto before = std::chrono::steady_clock::now();
    RunResult r = runTlinst(" --show all", 20000);
    auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(r.exitCode, 1u) << r.console;
    EXPECT_NE(r.console.find("TALLY2.CFG.LCK, the lock beside it, is a directory; remove it"),
              std::string::npos)
        << r.console;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(readFile(dir / "TALLY2.CFG"), config);
}

// "C:logs\" goes from the current directory of drive C:, and tally runs in
// the site's directory; tlinst, run elsewhere with --file naming the site,
// looks for the log where tally will, on the site's drive.
TEST_F(WindowsShare, TlinstFindsADriveRelativeLogFromTheSite) {
    char full[MAX_PATH];
    ASSERT_NE(GetFullPathNameA(dir.string().c_str(), sizeof full, full, nullptr), 0u);
    const std::string site = full;
    ASSERT_EQ(site[1], ':') << site;
    fs::create_directories(dir / "site" / "logs");
    writeFile(dir / "site" / "logs" / "CALLERS.LOG", "03-01-93\r\n");
    const std::string logDir = site.substr(0, 2) + "logs\\";
    // Named from the root of the drive, and from tlinst's directory.
    for (std::string file : {site + "\\site\\TALLY2.CFG", std::string("site\\TALLY2.CFG")}) {
        SCOPED_TRACE(file);
        RunResult made = runTlinst(" --file \"" + file + "\" --log-dir " + logDir +
                                   " --ansi-report R.ANS --plain-report R.TXT");
        EXPECT_EQ(made.exitCode, 0u) << made.console;
        EXPECT_EQ(made.console.find("does not exist"), std::string::npos) << made.console;
        RunResult shown = runTlinst(" --file \"" + file + "\"");
        EXPECT_NE(shown.out.find("logs\\CALLERS.LOG (exists)"), std::string::npos) << shown.out;
    }
    // And tally, run in the site, finds it there.
    const fs::path top = dir;
    dir /= "site";
    RunResult r = runTally();
    dir = top;
    EXPECT_EQ(r.exitCode, 0u) << r.out << r.console;
}

// Nodes that run tally in the same minute: runs started together in one
// site (12 at once by default; TALLY_ROUNDS and TALLY_AT_ONCE change that)
// each end with 0 and leave complete reports, whether the reports are
// replaced or, while a BBS node shows the ANSI one, written over.
TEST_F(WindowsShare, RunsStartedTogetherAllGoThrough) {
    auto setting = [](const char* name, int otherwise) {
        const char* text = std::getenv(name);
        return text && std::atoi(text) > 0 ? std::atoi(text) : otherwise;
    };
    const int rounds = setting("TALLY_ROUNDS", 9), atOnce = setting("TALLY_AT_ONCE", 12);
    const fs::path data = fs::path(TALLY_TEST_DATA) / "mixed";
    fs::copy_file(data / "CALLERS.LOG", dir / "CALLERS.LOG");
    fs::copy_file(data / "DOOR.LST", dir / "DOOR.LST");
    writeFile(dir / "TALLY2.CFG", configRecord("", "R.ANS", "R.TXT"));
    ASSERT_EQ(runTally().exitCode, 0u);
    const std::string ansi = readFile(dir / "R.ANS"), plain = readFile(dir / "R.TXT");
    const auto names = namesIn(dir);
    int failures = 0, heldRounds = 0;
    auto began = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        // Every third round runs while a node shows the ANSI report.
        HANDLE node = nullptr;
        if (round % 3 == 2) {
            node = hold("R.ANS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            ++heldRounds;
        }
        std::vector<Started> runs;
        for (int i = 0; i < atOnce; ++i)
            runs.push_back(start(TALLY_BINARY));
        for (Started& run : runs) {
            RunResult r = finish(run);
            if (r.exitCode != 0) {
                ++failures;
                ADD_FAILURE() << "round " << round << ": exit " << r.exitCode << ": " << r.out
                              << r.console;
            }
        }
        if (node) letGo(node);
        ASSERT_EQ(readFile(dir / "R.ANS"), ansi) << "round " << round;
        ASSERT_EQ(readFile(dir / "R.TXT"), plain) << "round " << round;
        ASSERT_EQ(namesIn(dir), names) << "round " << round;
    }
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("[          ] %d rounds of %d at once (%d with the ANSI report held): %d of %d "
                "runs failed, %.1f s\n",
                rounds, atOnce, heldRounds, failures, rounds * atOnce, took);
}

// A held report on a disk without room for it to grow keeps every old byte:
// the room for the new length is asked for before the first write. Needs a
// small disk with 1 KiB blocks (that .ci/windows mounts), named by
// TALLY_SMALL_DISK.
TEST_F(WindowsShare, HeldReportOnAFullDiskKeepsItsBytes) {
    const char* small = std::getenv("TALLY_SMALL_DISK");
    if (!small || !*small) GTEST_SKIP() << "TALLY_SMALL_DISK names no small disk";
    const fs::path data = fs::path(TALLY_TEST_DATA) / "mixed";
    fs::path reference = dir;
    dir = fs::path(small) / dir.filename();
    fs::create_directories(dir);
    struct Cleanup {
        fs::path site, filler;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(site, ignored);
            fs::remove(filler, ignored);
        }
    } cleanup{dir, fs::path(small) / (dir.filename().string() + ".fill")};
    for (const fs::path& site : {reference, dir}) {
        fs::copy_file(data / "CALLERS.LOG", site / "CALLERS.LOG");
        fs::copy_file(data / "DOOR.LST", site / "DOOR.LST");
        writeFile(site / "TALLY2.CFG", configRecord("", "R.ANS", "R.TXT"));
        writeFile(site / "R.ANS", "yesterday's bulletin");
    }
    // The new reports' sizes, from a run on an ordinary disk.
    std::swap(dir, reference);
    ASSERT_EQ(runTally().exitCode, 0u);
    std::swap(dir, reference);
    const auto newAnsi = fs::file_size(reference / "R.ANS");
    const auto newPlain = fs::file_size(reference / "R.TXT");
    constexpr std::uintmax_t blockSize = 1024;
    ASSERT_GT(newAnsi, blockSize) << "the new report must need more room than the old one has";

    // The disk filled up, then as much let go as the two new files take.
    HANDLE filler = CreateFileA(cleanup.filler.string().c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(filler, INVALID_HANDLE_VALUE);
    std::string block(blockSize, 'f');
    DWORD n = 0;
    while (WriteFile(filler, block.data(), DWORD(block.size()), &n, nullptr) && n == block.size()) {
    }
    auto blocks = [&](std::uintmax_t bytes) {
        return (bytes + blockSize - 1) / blockSize * blockSize;
    };
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(filler, &size));
    LARGE_INTEGER end;
    end.QuadPart = size.QuadPart - LONGLONG(blocks(newAnsi) + blocks(newPlain));
    ASSERT_GT(end.QuadPart, 0);
    ASSERT_TRUE(SetFilePointerEx(filler, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(filler));
    CloseHandle(filler);

    HANDLE node = hold("R.ANS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    RunResult r = runTally();
    letGo(node);
    EXPECT_EQ(r.exitCode, 101u) << r.out << r.console;
    EXPECT_EQ(r.out, "Runtime error 101 at 0001:00D0.\r\n");
    EXPECT_NE(r.console.find("tally: cannot replace R.ANS: "), std::string::npos) << r.console;
    EXPECT_EQ(readFile(dir / "R.ANS"), "yesterday's bulletin");
    EXPECT_FALSE(fs::exists(dir / "R.TXT"));
}

// A program that holds TALLY2.CFG open, even one that lets others write
// it, keeps it from being replaced; tlinst then gives up after its 2 s and
// leaves the file as it was rather than write over what may be being read.
// Held with delete sharing, it is replaced as any file is.
TEST_F(WindowsShare, TlinstLeavesAHeldConfigurationAlone) {
    const std::string config = configRecord("", "TODAY.ANS", "TODAY.TXT");
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\n");
    writeFile(dir / "TALLY2.CFG", config);
    HANDLE reader = hold("TALLY2.CFG", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    RunResult r = runTlinst(" --bbs-name HARBOR");
    EXPECT_EQ(r.exitCode, 1u) << r.console;
    EXPECT_NE(r.console.find("while another program holds it open"), std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("TALLY2.CFG is unchanged"), std::string::npos) << r.console;
    EXPECT_EQ(readFile(dir / "TALLY2.CFG"), config);
    letGo(reader);
    hold("TALLY2.CFG", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    r = runTlinst(" --bbs-name HARBOR");
    EXPECT_EQ(r.exitCode, 0u) << r.console;
    EXPECT_NE(readFile(dir / "TALLY2.CFG").find("HARBOR"), std::string::npos);
}

// The site's directory as Windows names it in full, without a separator at its end.
std::string fullName(const fs::path& dir) {
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(dir.string().c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

// Windows drops trailing dots and spaces, reads "C:x" from the current
// directory of drive C: and takes "\\?\" and "\\.\" paths in full: each of
// these names of a missing DOOR.LST is the door list, and neither program
// lets a report take it. tlinst refuses the console's names, as tally does.
TEST_F(WindowsShare, ReportUnderAnotherNameOfAnInputOrTheConsole) {
    const std::string site = fullName(dir);
    ASSERT_EQ(site[1], ':') << site;
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    struct Case {
        std::string report;
        const char* told;
    } cases[] = {{"DOOR.LST.", "is the door list"},
                 {"DOOR.LST ", "is the door list"},
                 {"door.lst. .", "is the door list"},
                 {site.substr(0, 2) + "DOOR.LST", "is the door list"},
                 {site + "\\DOOR.LST", "is the door list"},
                 {"\\\\?\\" + site + "\\DOOR.LST", "is the door list"},
                 {"\\\\.\\" + site + "\\DOOR.LST.", "is the door list"},
                 {"CALLERS.LOG.", "is the caller log"},
                 {"CON", "is the console"},
                 {"Con.txt", "is the console"},
                 {"CON .ANS", "is the console"},
                 {"CONIN$", "is the console"},
                 {"CONOUT$", "is the console"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        RunResult made =
            runTlinst(" --ansi-report R.ANS --plain-report \"" + c.report + "\" --log-dir .");
        EXPECT_EQ(made.exitCode, 2u) << made.console;
        EXPECT_NE(made.console.find(c.told), std::string::npos) << made.console;
        EXPECT_FALSE(fs::exists(dir / "TALLY2.CFG"));
        writeFile(dir / "TALLY2.CFG", configRecord("", "R.ANS", c.report));
        RunResult r = runTally();
        EXPECT_NE(r.exitCode, 0u) << r.out << r.console;
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"CALLERS.LOG", "TALLY2.CFG"}));
        fs::remove(dir / "TALLY2.CFG");
    }
}

// Two spellings of one report, and a directory whose name ends in a space
// (Windows keeps the space there, so it is not the directory without it):
// tlinst refuses the first, as tally would, and warns of the second.
TEST_F(WindowsShare, TlinstChecksReportsAsWindowsReadsThem) {
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    fs::create_directory(dir / "LOGS");
    struct Case {
        const char* ansi;
        const char* plain;
        unsigned exitCode;
        const char* told;
    } cases[] = {{"R.TXT", "R.TXT.", 2, "the ANSI report R.TXT is the file of the plain report"},
                 {"r.txt", "R.TXT ", 2, "the ANSI report r.txt is the file of the plain report"},
                 {"R.ANS", "LOGS \\R.TXT", 0, "LOGS \\, does not exist"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        writeFile(dir / "R.TXT", "yesterday");
        RunResult made = runTlinst(std::string(" --ansi-report \"") + c.ansi +
                                   "\" --plain-report \"" + c.plain + "\" --log-dir .");
        EXPECT_EQ(made.exitCode, c.exitCode) << made.console;
        EXPECT_NE(made.console.find(c.told), std::string::npos) << made.console;
        fs::remove(dir / "TALLY2.CFG");
    }
    // What tally does with them: the second name of one file is refused, and
    // no report can be made in the directory with the space.
    writeFile(dir / "TALLY2.CFG", configRecord("", "R.TXT", "R.TXT."));
    RunResult same = runTally();
    EXPECT_EQ(same.exitCode, 5u) << same.out << same.console;
    EXPECT_EQ(readFile(dir / "R.TXT"), "yesterday");
    writeFile(dir / "TALLY2.CFG", configRecord("", "R.ANS", "LOGS \\R.TXT"));
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 3u) << r.out << r.console;
}

// "\\?\" and "\\.\" in front of a full path: tlinst takes such names, as
// tally does, and the run makes its reports there.
TEST_F(WindowsShare, TlinstTakesPathsInTheSystemsOwnForms) {
    const std::string site = fullName(dir);
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    RunResult made = runTlinst(" --log-dir \"\\\\?\\" + site + "\\\\\" --ansi-report \"\\\\?\\" +
                               site + "\\R.ANS\" --plain-report \"\\\\.\\" + site + "\\R.TXT\"");
    EXPECT_EQ(made.exitCode, 0u) << made.console;
    EXPECT_EQ(made.console, "");
    RunResult r = runTally();
    EXPECT_EQ(r.exitCode, 0u) << r.out << r.console;
    EXPECT_TRUE(fs::exists(dir / "R.ANS"));
    EXPECT_TRUE(fs::exists(dir / "R.TXT"));
}

// Something stuck in the site's turn (here the test holds the mutex that
// runs in one directory take turns by) while a BBS node holds the ANSI
// report: each replace gives up within its 2 s in all, not 2 s for each
// attempt, and the run writes the held report over in place.
TEST_F(WindowsShare, StuckTurnAndHeldReportEndWithinTheWait) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "TODAY.ANS", "TODAY.TXT"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    writeFile(dir / "TODAY.ANS", "yesterday");
    HANDLE report = hold("TODAY.ANS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    char real[MAX_PATH + 8];
    DWORD n = GetFinalPathNameByHandleA(report, real, sizeof real, FILE_NAME_NORMALIZED);
    ASSERT_GT(n, 0u);
    std::string directory(real, n);
    if (directory.rfind("\\\\?\\", 0) == 0) directory.erase(0, 4);
    directory.erase(directory.find_last_of('\\') + 1);
    std::string name = "Local\\tally-turn-";
    for (char c : directory)
        name += c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    HANDLE turn = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(turn, nullptr);
    Started started = start(TALLY_BINARY);
    RunResult r = finish(started, 30000);
    ReleaseMutex(turn);
    CloseHandle(turn);
    EXPECT_EQ(r.exitCode, 0u) << r.out << r.console;
    EXPECT_NE(readFile(dir / "TODAY.ANS"), "yesterday");
    EXPECT_TRUE(fs::exists(dir / "TODAY.TXT"));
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
