// Another local user of a bulletin, site or log directory that others may
// write (0777, or a group's 2775) gains nothing from tally or tlinst: no byte
// of a file they could not read reaches one they can, no file outside the
// bulletins and TALLY2.CFG changes, and every run ends. The other user is
// nobody, made with setpriv; the cases need root and are skipped otherwise.
#include "platform/platform.h"
#include "run/report_file.h"
#include "run/run.h"
#include "share/io.h"
#include "share/write_over.h"
#include "support/posix_site.h"
#include "test_support.h"
#include "tlinst/config_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using tally::Files;
using tally::Handle;
using tally::test::configRecord;
using tally::test::readFile;
using tally::test::writeFile;
using Result = tally::test::ProgramRun;

namespace {

const std::string secretText = "root's secret, 0600 root:root";
constexpr uid_t nobody = 65534;

// A child that ends within `seconds` and writes no file over 8 MiB, even
// where the program under test is wrong.
std::string bounded(int seconds) {
    return "sh -c 'ulimit -f 16384 && exec timeout " + std::to_string(seconds) + " \"$@\"' sh";
}

using tally::test::asNobody;
using tally::test::isCompleteReport;
using tally::test::quoted;
using tally::test::shell;
using tally::test::smallLog;

// What a name is, its links not followed; "" when there is nothing.
std::string kindOf(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "";
    return S_ISLNK(st.st_mode) ? "link" : S_ISREG(st.st_mode) ? "file" : "other";
}

// A file's bytes read without following a link, as a reader that trusts
// nothing would.
std::string bytesOf(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    std::string bytes;
    char block[4096];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0 && bytes.size() < (1u << 22))
        bytes.append(block, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// A link of nobody's, as nobody would plant it.
void plantLink(const fs::path& target, const fs::path& at) {
    fs::create_symlink(target, at);
    ASSERT_EQ(::lchown(at.c_str(), nobody, nobody), 0);
}

// The system's files with a hook before each call that a test cares about:
// the moments at which another user changes the directory.
class Interfering final : public Files {
  public:
    explicit Interfering(Files& real) : real_(real) {}
    std::function<void(const std::string&)> afterClose;  // the name the handle was made as
    std::function<void(const std::string&)> afterKindOf; // the name looked at

    std::uint16_t open(const char* n, std::uint8_t m, Handle& h) override {
        return real_.open(n, m, h);
    }
    std::uint16_t create(const char* n, Handle& h) override { return real_.create(n, h); }
    std::uint16_t read(Handle h, void* b, std::uint16_t c, std::uint16_t& g) override {
        return real_.read(h, b, c, g);
    }
    std::uint16_t write(Handle h, const void* b, std::uint16_t c, std::uint16_t& w) override {
        return real_.write(h, b, c, w);
    }
    std::uint16_t seek(Handle h, std::int32_t d, tally::SeekOrigin o, std::uint32_t& p) override {
        return real_.seek(h, d, o, p);
    }
    std::uint16_t close(Handle h) override {
        std::uint16_t e = real_.close(h);
        for (auto it = made_.begin(); it != made_.end(); ++it) {
            if (it->first != h) continue;
            std::string name = it->second;
            made_.erase(it);
            if (afterClose) afterClose(name);
            break;
        }
        return e;
    }
    bool isDevice(Handle h) override { return real_.isDevice(h); }
    tally::ReadAhead* readAheadOf(Handle h) override { return real_.readAheadOf(h); }
    std::uint16_t remove(const char* n) override { return real_.remove(n); }
    bool sameFile(const char* a, const char* b) override { return real_.sameFile(a, b); }
    std::string resolvedName(const char* n) override { return real_.resolvedName(n); }
    std::string systemName(std::string_view n) override { return real_.systemName(n); }
    bool heldOpen(const char* n) override { return real_.heldOpen(n); }
    std::string matchLetterCase(std::string_view n) override { return real_.matchLetterCase(n); }
    std::uint8_t dosMajorVersion() override { return real_.dosMajorVersion(); }
    FileKind fileKind(const char* n) override {
        FileKind kind = real_.fileKind(n);
        if (afterKindOf) afterKindOf(n);
        return kind;
    }
    std::uint16_t createBeside(const char* t, std::string& c, Handle& h) override {
        std::uint16_t e = real_.createBeside(t, c, h);
        if (e == 0) made_.emplace_back(h, c);
        return e;
    }
    std::uint16_t createTemporary(std::string& c, Handle& h) override {
        return real_.createTemporary(c, h);
    }
    std::uint16_t flush(Handle h) override { return real_.flush(h); }
    std::uint16_t openWritten(const char* c, Handle& h, std::uint32_t& s) override {
        return real_.openWritten(c, h, s);
    }
    std::uint16_t replace(const char* f, const char* t) override { return real_.replace(f, t); }
    std::uint16_t openInPlace(const char* t, Handle& h) override { return real_.openInPlace(t, h); }
    std::uint16_t reserve(Handle h, std::uint32_t s) override { return real_.reserve(h, s); }
    std::uint16_t truncate(Handle h) override { return real_.truncate(h); }
    std::string describeError(std::uint16_t e) override { return real_.describeError(e); }
    bool lastWasRefusal(std::uint16_t e) override { return real_.lastWasRefusal(e); }
    std::string currentDirectory() override { return real_.currentDirectory(); }
    std::uint16_t fileInfo(const char* n, tally::FileInfo& i) override {
        return real_.fileInfo(n, i);
    }
    std::uint16_t lockFile(const char* n, Handle& l) override { return real_.lockFile(n, l); }

  private:
    Files& real_;
    std::vector<std::pair<Handle, std::string>> made_;
};

struct SharedDirectory : ::testing::Test {
    fs::path dir, secret;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
        dir = tally::test::makeTempSite("tally-shared-");
        fs::permissions(dir, fs::perms::all);
        secret = dir.parent_path() / "secret";
        writeFile(secret, secretText);
        fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override {
        if (!dir.empty()) tally::test::removeTempSite(dir);
    }

    void makeSite(const std::string& ansi, const std::string& plain) {
        writeFile(dir / "TALLY2.CFG", configRecord("", ansi, plain));
        writeFile(dir / "CALLERS.LOG", smallLog);
    }
    Result run(int seconds = 60) {
        return tally::test::runProgram(dir, TALLY_BINARY, "", bounded(seconds));
    }
    void secretIsUntouched() {
        EXPECT_EQ(readFile(secret), secretText);
        struct stat st;
        ASSERT_EQ(::stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, 0u);
    }
    // No file that nobody may read holds a byte of the secret.
    void nothingLeaked() {
        for (const auto& entry : fs::recursive_directory_iterator(dir.parent_path())) {
            if (entry.path() == secret || kindOf(entry.path()) != "file") continue;
            EXPECT_EQ(bytesOf(entry.path()).find("root's secret"), std::string::npos)
                << entry.path() << " holds the secret";
        }
    }
};

// The new file of a report is swapped for a link to root's file once it is
// written; the replace refuses the link, and the write-over that follows
// copies what was written, not what the name now leads to.
TEST_F(SharedDirectory, SwappedNewFileIsNeverCopiedIntoTheReport) {
    tally::System system = tally::systemPlatform();
    Interfering files(*system.files);
    const fs::path report = dir / "R.TXT";
    writeFile(report, "yesterday");
    files.afterClose = [&](const std::string& name) {
        fs::rename(name, dir / "moved-away");
        plantLink(secret, name);
    };
    std::string created;
    Handle h = tally::noHandle;
    ASSERT_EQ(files.createBeside(report.c_str(), created, h), 0);
    std::uint16_t written = 0;
    ASSERT_EQ(files.write(h, "today's report", 14, written), 0);
    ASSERT_EQ(files.close(h), 0);
    EXPECT_EQ(files.replace(created.c_str(), report.c_str()), tally::dosError::accessDenied);
    EXPECT_EQ(tally::writeOver(files, created.c_str(), report.c_str()), 0);
    EXPECT_EQ(bytesOf(report), "today's report");
    files.remove(created.c_str());
    EXPECT_EQ(kindOf(dir / created), "link") << "nobody's link is not removed for them";
    secretIsUntouched();
}

// The same in tlinst: its new TALLY2.CFG swapped for a link to root's file.
TEST_F(SharedDirectory, SwappedNewConfigurationIsNeverCopied) {
    // (A link to /dev/zero is left to the loop below, whose child has a
    // bound: here a fault would fill the disk.)
    for (const fs::path& target : {secret}) {
        tally::System system = tally::systemPlatform();
        Interfering files(*system.files);
        const fs::path config = dir / "TALLY2.CFG";
        writeFile(config, "yesterday's configuration");
        files.afterClose = [&](const std::string& name) {
            fs::rename(name, dir / "moved-away");
            plantLink(target, name);
        };
        auto failed = tally::replaceFile(files, *system.clock, config.string(), "the new one");
        EXPECT_EQ(kindOf(config), "file") << target;
        const std::string now = bytesOf(config);
        EXPECT_TRUE(now == "the new one" || (failed && now == "yesterday's configuration"))
            << target << ": " << now.substr(0, 40);
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind('~', 0) == 0) fs::remove(entry.path());
        fs::remove(dir / "moved-away");
    }
    secretIsUntouched();
}

// Another user's link at TALLY2.CFG is not followed: nothing of the file it
// names comes out, and the run does not say "Done.".
TEST_F(SharedDirectory, LinkAtTheConfigurationIsNotFollowed) {
    writeFile(secret, std::string(62, 'x') + "SECRET-BYTES-OF-ROOT" + std::string(200, 'y'));
    writeFile(dir / "CALLERS.LOG", smallLog);
    plantLink(secret, dir / "TALLY2.CFG");
    Result r = run();
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Done."), std::string::npos) << r.err;

    fs::remove(dir / "TALLY2.CFG");
    plantLink("/dev/zero", dir / "TALLY2.CFG");
    r = run();
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Done."), std::string::npos) << r.err;
}

// The caller log swapped for another user's link after it was looked at: the
// run reads the file it looked at or nothing, and ends.
TEST_F(SharedDirectory, LogSwappedAfterItsCheckIsNotRead) {
    makeSite("R.ANS", "R.TXT");
    std::string other = "03-01-93 18:02 start\r\n";
    for (int i = 0; i < 50; ++i)
        other += "CALLER #7 SECRET CALLER at 9600 baud.\r\n";
    writeFile(secret, other);
    tally::System system = tally::systemPlatform();
    Interfering files(*system.files);
    files.afterKindOf = [&](const std::string& name) {
        if (name != "CALLERS.LOG" || kindOf(dir / "CALLERS.LOG") != "file") return;
        fs::rename(dir / "CALLERS.LOG", dir / "CALLERS.OLD");
        plantLink(secret, dir / "CALLERS.LOG");
    };
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    int code = tally::runTally({files, *system.console, *system.clock});
    fs::current_path(before);
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(fs::exists(dir / "R.TXT"));
    EXPECT_FALSE(fs::exists(dir / "R.ANS"));
}

// A link at a directory of a report path (or of tlinst's --file), planted by
// another user, is not followed: the file of that name where it leads keeps
// its bytes.
TEST_F(SharedDirectory, LinkAtADirectoryComponentIsNotFollowed) {
    const fs::path chosen = dir.parent_path() / "chosen";
    fs::create_directory(chosen);
    writeFile(chosen / "R.TXT", "a file of that name elsewhere");
    writeFile(chosen / "TALLY2.CFG", "a configuration elsewhere");
    plantLink(chosen, dir / "bul");
    makeSite("R.ANS", "bul/R.TXT");
    Result r = run();
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("tally: cannot create bul/R.TXT: bul is a symbolic link of user 65534"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(chosen / "R.TXT"), "a file of that name elsewhere");
    EXPECT_FALSE(fs::exists(dir / "R.ANS")) << "the refusal comes before any report is touched";

    Result t = tally::test::runProgram(dir, TLINST_BINARY, "--file bul/TALLY2.CFG --bbs-name X",
                                       bounded(60));
    EXPECT_NE(t.exitCode, 0) << t.err;
    EXPECT_NE(t.err.find("bul is a symbolic link of user 65534"), std::string::npos) << t.err;
    EXPECT_EQ(readFile(chosen / "TALLY2.CFG"), "a configuration elsewhere");
}

// A report with a second name, of another user's, in a directory that others
// may write is not written over: a stranger may have linked it there.
TEST_F(SharedDirectory, HardLinkOfAnotherUserIsNotWrittenOver) {
    const fs::path theirs = dir.parent_path() / "theirs";
    writeFile(theirs, "their own file");
    ASSERT_EQ(::chown(theirs.c_str(), nobody, nobody), 0);
    fs::create_hard_link(theirs, dir / "R.TXT");
    makeSite("R.ANS", "R.TXT");
    Result r = run();
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("tally: cannot create R.TXT: R.TXT has 2 names in"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("belongs to user 65534"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(theirs), "their own file");
    EXPECT_FALSE(fs::exists(dir / "R.ANS"));
}

// Report names that lead to a descriptor: the standard output's file is
// written where the stream stands, however it is spelt; any other open
// descriptor of tally's own is refused.
TEST_F(SharedDirectory, DescriptorNamesAreKnownByWhatTheyLeadTo) {
    const fs::path log = dir.parent_path() / "cron.log";
    for (const char* spelling : {"/proc/thread-self/fd/1", "/dev/fd//1", "/proc/self/fd/../fd/1"}) {
        makeSite("R.ANS", spelling);
        writeFile(log, "history\n");
        int code = shell("cd " + quoted(dir) + " && " + bounded(60) + " " + quoted(TALLY_BINARY) +
                         " >>" + quoted(log) + " 2>/dev/null");
        EXPECT_EQ(code, 0) << spelling;
        const std::string text = readFile(log);
        EXPECT_EQ(text.rfind("history\n", 0), 0u) << spelling << ": " << text.substr(0, 20);
        EXPECT_TRUE(isCompleteReport(text.substr(8))) << spelling;
    }
    makeSite("R.ANS", "/dev/fd/3");
    Result r = run();
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("names an open descriptor"), std::string::npos) << r.err;
    // tlinst took it for a directory: whatever it holds open at 3, it is none.
    Result t = tally::test::runProgram(dir, TLINST_BINARY, "--plain-report /dev/fd/3", bounded(60));
    EXPECT_EQ(t.err.find("is a directory"), std::string::npos) << t.err;
}

// A report that is a link to the door list's name, with no door list there
// yet, is refused: the next run would read it as the door list.
TEST_F(SharedDirectory, ReportLinkedToAnInputsNameIsRefused) {
    fs::create_directory(dir / "rep");
    fs::create_symlink("../door.lst", dir / "rep" / "R.TXT");
    makeSite("R.ANS", "rep/R.TXT");
    Result r = run();
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("it is one of tally's input files"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "door.lst"));
}

// Where the running program cannot be told, a report that is a program is
// not written over: it may be the one running.
TEST_F(SharedDirectory, UnknownProgramKeepsEveryProgram) {
    const fs::path program = dir / "tally";
    writeFile(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    tally::System system = tally::systemPlatform();
    tally::Io io(*system.files);
    tally::ReportFile report(io);
    const tally::ReportGuard guard{(dir / "TALLY2.CFG").string(), (dir / "DOOR.LST").string(),
                                   (dir / "CALLERS.LOG").string(), ""};
    tally::createReport(
        report, guard,
        {{"plain report", program.string()}, {"ANSI report", (dir / "R.ANS").string()}}, 0);
    EXPECT_EQ(io.takeError(), tally::dosError::accessDenied);
    tally::discardNew(report);
    EXPECT_EQ(readFile(program), "#!/bin/sh\n");
}

// Anyone who may read the site may lock it; tlinst waits a few seconds, then
// says who holds what, instead of waiting for ever.
TEST_F(SharedDirectory, HeldLockEndsTheWait) {
    makeSite("R.ANS", "R.TXT");
    const fs::path held = dir / "held"; // where nobody may make it
    // nobody holds the lock until the file `held` goes, for 60 s at most.
    ASSERT_EQ(shell("cd " + quoted(dir) + " && " + asNobody + " flock . sh -c 'touch " +
                    quoted(held) + "; i=0; while [ -e " + quoted(held) +
                    " ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done' >/dev/null 2>&1 &"),
              0);
    for (int i = 0; i < 600 && !fs::exists(held); ++i)
        ::usleep(100000);
    Result t =
        tally::test::runProgram(dir, TLINST_BINARY, "--bbs-name \"LOCKED BBS\"", bounded(45));
    fs::remove(held);
    EXPECT_NE(t.exitCode, 0) << t.err;
    EXPECT_NE(t.exitCode, 124) << "tlinst waited until it was ended";
    EXPECT_NE(t.err.find("another process holds the lock on"), std::string::npos) << t.err;
    EXPECT_EQ(readFile(dir / "TALLY2.CFG"), configRecord("", "R.ANS", "R.TXT"));
}

// The attacker loops of the three worst faults, each against 100 runs:
// nobody swaps every new file in the bulletin directory for a link to root's
// file; then the same in the site directory under tlinst; then swaps the
// caller log for links to /dev/zero and to root's file. No run leaks a byte,
// every run ends, and the bulletins and TALLY2.CFG are old or new, whole.
TEST_F(SharedDirectory, AttackerLoopsGainNothing) {
    const fs::path stop = dir.parent_path() / "stop";
    const fs::path attacking = dir / "attacking", attacked = dir / "attacked";
    auto waitFor = [](const fs::path& file) {
        for (int i = 0; i < 300 && !fs::exists(file); ++i)
            ::usleep(100000);
        return fs::exists(file);
    };
    // The loop ends when `stop` appears, or after 120 s, and then writes how
    // often it swapped a name.
    auto attack = [&](const std::string& body) {
        const std::string script = "import os, time, glob\n"
                                   "os.chdir(" +
                                   quoted(dir) +
                                   ")\n"
                                   "swaps = 0\n"
                                   "open('attacking', 'w').close()\n"
                                   "end = time.time() + 120\n"
                                   "while time.time() < end and not os.path.exists(" +
                                   quoted(stop) + "):\n" + body +
                                   "open('attacked', 'w').write(str(swaps))\n";
        writeFile(dir.parent_path() / "attack.py", script);
        fs::remove(stop);
        ASSERT_EQ(shell(asNobody + " /usr/bin/python3 " + quoted(dir.parent_path() / "attack.py") +
                        " >/dev/null 2>&1 &"),
                  0);
        ASSERT_TRUE(waitFor(attacking)) << "the attacker did not start";
    };
    int failedRuns = 0; // runs that stopped with an error, of the phase
    auto stopAttack = [&](const char* what) {
        writeFile(stop, "");
        ASSERT_TRUE(waitFor(attacked)) << "the attacker did not stop";
        std::printf("[          ] %s: %s swaps, %d of 100 runs stopped with an error\n", what,
                    readFile(attacked).c_str(), failedRuns);
        failedRuns = 0;
        fs::remove(attacking);
        fs::remove(attacked);
    };
    const std::string swapNewFiles = "    for f in glob.glob('~*.TMP'):\n"
                                     "        if os.path.islink(f):\n"
                                     "            continue\n"
                                     "        try:\n"
                                     "            os.rename(f, f + '.x')\n"
                                     "            os.symlink(" +
                                     quoted(secret) +
                                     ", f)\n"
                                     "            swaps += 1\n"
                                     "        except OSError:\n"
                                     "            pass\n";
    makeSite("R.ANS", "R.TXT");
    attack(swapNewFiles);
    for (int i = 0; i < 100; ++i) {
        Result r = run();
        failedRuns += r.exitCode != 0;
        EXPECT_NE(r.exitCode, 124) << "run " << i << " did not end";
        for (const char* report : {"R.TXT", "R.ANS"}) {
            const std::string kind = kindOf(dir / report);
            EXPECT_TRUE(kind == "file" || (kind == "" && r.exitCode != 0) ||
                        (kind == "link" && r.exitCode != 0))
                << "run " << i << ": " << report << " is " << kind;
        }
        if (r.exitCode == 0) {
            EXPECT_TRUE(isCompleteReport(bytesOf(dir / "R.TXT"))) << i;
        }
        if (HasFailure()) break;
    }
    stopAttack("new reports");
    nothingLeaked();

    const std::string config = configRecord("", "R.ANS", "R.TXT");
    attack(swapNewFiles);
    for (int i = 0; i < 100 && !HasFailure(); ++i) {
        const std::string name = "BBS " + std::to_string(i);
        Result t =
            tally::test::runProgram(dir, TLINST_BINARY, "--bbs-name \"" + name + "\"", bounded(60));
        failedRuns += t.exitCode != 0;
        EXPECT_NE(t.exitCode, 124) << "run " << i << " did not end";
        const std::string kind = kindOf(dir / "TALLY2.CFG");
        EXPECT_TRUE(kind == "file" || t.exitCode != 0) << "run " << i << ": " << kind;
        if (kind != "file") {
            fs::remove(dir / "TALLY2.CFG");
            writeFile(dir / "TALLY2.CFG", config);
        }
        EXPECT_LE(bytesOf(dir / "TALLY2.CFG").size(), 1024u) << i;
    }
    stopAttack("new configurations");
    nothingLeaked();

    std::string other = "03-01-93 18:02 start\r\n";
    for (int i = 0; i < 50; ++i)
        other += "CALLER #7 SECRET CALLER at 9600 baud.\r\n";
    writeFile(secret, other);
    writeFile(dir / "CALLERS.LOG", smallLog);
    fs::remove(dir / "R.TXT");
    fs::remove(dir / "R.ANS");
    Result first = run();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string plain = bytesOf(dir / "R.TXT"), ansi = bytesOf(dir / "R.ANS");
    attack("    for t in ('/dev/zero', " + quoted(secret) +
           "):\n"
           "        try:\n"
           "            os.rename('CALLERS.LOG', 'CALLERS.OLD')\n"
           "            os.symlink(t, 'CALLERS.LOG')\n"
           "            swaps += 1\n"
           "            time.sleep(0.001)\n"
           "            os.unlink('CALLERS.LOG')\n"
           "            os.rename('CALLERS.OLD', 'CALLERS.LOG')\n"
           "            time.sleep(0.002)\n"
           "        except OSError:\n"
           "            pass\n");
    for (int i = 0; i < 100 && !HasFailure(); ++i) {
        Result r = run(30);
        failedRuns += r.exitCode != 0;
        EXPECT_NE(r.exitCode, 124) << "run " << i << " did not end";
        // The counts of the log itself, or yesterday's, which are the same.
        EXPECT_EQ(bytesOf(dir / "R.TXT"), plain) << "run " << i << " ended with " << r.exitCode;
        EXPECT_EQ(bytesOf(dir / "R.ANS"), ansi) << i;
    }
    stopAttack("caller log");
    writeFile(secret, secretText);
}

} // namespace
