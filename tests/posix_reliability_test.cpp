// The built programs on the directories that POSIX sites really have: ones
// that other users may write, read-only ones, mount points, hard links,
// descriptors as paths, and the signals that end a process. Where a case
// needs a second user or a mount, it runs as root and is skipped otherwise.
#include "platform/platform.h"
#include "share/write_over.h"
#include "support/posix_site.h"
#include "test_support.h"
#include "tlinst/config_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using tally::test::configRecord;
using tally::test::readFile;
using tally::test::writeFile;
using Result = tally::test::ProgramRun;

namespace {

using tally::test::asNobody;
using tally::test::isCompleteReport;
using tally::test::isRoot;
using tally::test::quoted;
using tally::test::shell;
using tally::test::smallLog;

bool isCompleteAnsiReport(const std::string& report) {
    return report.rfind("\x1b[1;30m\r\n\x05", 0) == 0 &&
           report.substr(report.size() - 4) == "\x05\x10\r\n";
}

// Any new file left behind in the directory (the fake and the systems name
// them ~*.TMP).
std::vector<std::string> leftOver(const fs::path& dir) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind('~', 0) == 0) left.push_back(name);
    }
    return left;
}

// The exit code of a run whose mounts could not be made.
constexpr int notMounted = 97;

struct PosixSite : ::testing::Test {
    fs::path dir;

    void SetUp() override { dir = tally::test::makeTempSite("tally-posix-"); }
    void TearDown() override {
        shell("chmod -R u+w " + quoted(dir.parent_path()) + " 2>/dev/null");
        tally::test::removeTempSite(dir);
    }

    void makeSite(const std::string& ansi, const std::string& plain,
                  const std::string* log = &smallLog) {
        writeFile(dir / "TALLY2.CFG", configRecord("", ansi, plain));
        if (log) writeFile(dir / "CALLERS.LOG", *log);
    }
    Result run(const std::string& launcher = "") {
        return tally::test::runProgram(dir, TALLY_BINARY, "", launcher);
    }
    // Runs `program` as run() does, in a mount namespace of its own where
    // `mounts` (shell commands) are made first: the mounts end with the
    // run, however the test ends. notMounted where they cannot be made.
    Result runMounted(const std::string& mounts, const std::string& program = TALLY_BINARY,
                      const std::string& arguments = "") {
        if (shell("unshare -m --propagation private true 2>/dev/null") != 0)
            return {notMounted, "", "no mount namespace here"};
        return tally::test::runProgram(dir, program, arguments,
                                       "unshare -m --propagation private sh -c '{ " + mounts +
                                           "; } 2>/dev/null || exit " + std::to_string(notMounted) +
                                           "; exec \"$0\" \"$@\"'");
    }
};

// Runs `body` in a child of its own mount namespace once `mount` (a shell
// command) has made its mounts there, so they end with the child however the
// test ends. Gives the body's result, notMounted where the mounts cannot be
// made, or -1 when the child did not end by itself.
int inOwnMounts(const std::string& mount, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        tally::test::boundWrites();
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            shell(mount + " 2>/dev/null") != 0)
            ::_exit(notMounted);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string bindMount(const fs::path& from, const fs::path& onto) {
    return "mount --bind " + quoted(from) + " " + quoted(onto);
}

// Another user of a directory that others may write plants a link at the
// report path (and at TALLY2.CFG for tlinst), to a file of root's: the link
// is not followed, the run says why, and root's file keeps its bytes, mode
// and owner.
TEST_F(PosixSite, LinkPlantedByAnotherUserIsNotFollowed) {
    if (!isRoot()) GTEST_SKIP() << "needs root to act as a second user";
    const fs::path secret = dir.parent_path() / "secret";
    writeFile(secret, "root's own");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir, fs::perms::all);
    makeSite("R.ANS", "R.TXT");
    ASSERT_EQ(shell(asNobody + " ln -s ../secret " + quoted(dir / "R.TXT")), 0);
    Result r = run();
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("tally: cannot create R.TXT: R.TXT is a symbolic link of user 65534"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(secret), "root's own");
    struct stat st;
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_TRUE(fs::is_symlink(dir / "R.TXT"));
    EXPECT_TRUE(leftOver(dir).empty());

    // The same for the configuration that tlinst writes.
    fs::remove(dir / "TALLY2.CFG");
    ASSERT_EQ(shell(asNobody + " ln -s ../secret " + quoted(dir / "TALLY2.CFG")), 0);
    Result t = tally::test::runProgram(dir, TLINST_BINARY, "--show all");
    EXPECT_NE(t.exitCode, 0) << t.err;
    EXPECT_NE(t.err.find("symbolic link of user 65534"), std::string::npos) << t.err;
    EXPECT_EQ(readFile(secret), "root's own");
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The new file swapped for a link before the replace: neither the mode nor
// the owner of the link's target changes, and the link never takes the
// report's place.
TEST_F(PosixSite, NewFileSwappedForALinkChangesNothing) {
    tally::System system = tally::systemPlatform();
    tally::Files& files = *system.files;
    const fs::path victim = dir / "victim", report = dir / "R.TXT";
    writeFile(victim, "victim");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    writeFile(report, "old");
    fs::permissions(report, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    std::string created;
    tally::Handle h = tally::noHandle;
    ASSERT_EQ(files.createBeside(report.c_str(), created, h), 0);
    struct stat st;
    ASSERT_EQ(::stat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0744u) << "the new file has the old one's bits at once";
    ASSERT_EQ(files.close(h), 0);
    fs::remove(created);
    fs::create_symlink(victim, created);
    EXPECT_EQ(files.replace(created.c_str(), report.c_str()), tally::dosError::accessDenied);
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(report), "old");
    EXPECT_FALSE(fs::is_symlink(report));
}

// No new file can be made beside the reports (a read-only bulletin
// directory with writable reports): a failed run leaves both reports as
// they were, and one that goes through writes them over in place.
TEST_F(PosixSite, ReadOnlyDirectoryKeepsTheReportsUntilTheRunIsDone) {
    if (!isRoot()) GTEST_SKIP() << "needs root to run as a user the directory refuses";
    makeSite("R.ANS", "R.TXT", nullptr);
    const std::string yesterday(20000, 'y');
    for (const char* report : {"R.TXT", "R.ANS"}) {
        writeFile(dir / report, yesterday);
        fs::permissions(dir / report,
                        fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                           fs::perms::others_exec));
    }
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    // The new report goes to a temporary directory that the other user may
    // write: one of the test's own, whatever TMPDIR the tests were given.
    const fs::path tmp = dir.parent_path() / "tmp";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    const std::string asNobodyWithTmp = "env TMPDIR=" + quoted(tmp) + " " + asNobody;
    Result missing = run(asNobodyWithTmp);
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_EQ(readFile(dir / "R.TXT"), yesterday);
    EXPECT_EQ(readFile(dir / "R.ANS"), yesterday);

    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    writeFile(dir / "CALLERS.LOG", smallLog);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    Result done = run(asNobodyWithTmp);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_TRUE(isCompleteReport(readFile(dir / "R.TXT"))) << readFile(dir / "R.TXT").substr(0, 80);
    EXPECT_TRUE(isCompleteAnsiReport(readFile(dir / "R.ANS")));
    EXPECT_TRUE(leftOver(dir).empty());
}

// A report that is a mount point (a single file bound into a container)
// cannot be renamed over: it is written over in place. The same for
// tlinst's configuration.
TEST_F(PosixSite, BindMountedReportAndConfiguration) {
    if (!isRoot()) GTEST_SKIP() << "needs root to mount";
    makeSite("R.ANS", "R.TXT");
    const fs::path outside = dir.parent_path() / "outside.txt";
    writeFile(outside, "yesterday");
    writeFile(dir / "R.TXT", "");
    Result r = runMounted(bindMount(outside, dir / "R.TXT"));
    if (r.exitCode == notMounted) GTEST_SKIP() << "mount --bind is not permitted here";
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(isCompleteReport(readFile(outside)));
    EXPECT_TRUE(leftOver(dir).empty());

    const fs::path config = dir.parent_path() / "outside.cfg";
    writeFile(config, readFile(dir / "TALLY2.CFG"));
    Result t = runMounted(bindMount(config, dir / "TALLY2.CFG"), TLINST_BINARY,
                          "--plain-report OTHER.TXT");
    EXPECT_EQ(t.exitCode, 0) << t.err;
    EXPECT_NE(readFile(config).find("OTHER.TXT"), std::string::npos);
    EXPECT_TRUE(leftOver(dir).empty());
}

// A new file is made as every tool makes one: the umask and the directory's
// default access list decide who may read it, so that the BBS's account can
// show a bulletin that the sysop's made.
TEST_F(PosixSite, NewFilesFollowTheUmaskAndTheDefaultList) {
    auto modeOf = [](const fs::path& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const struct {
        const char* umask;
        unsigned mode;
    } masks[] = {{"022", 0644}, {"027", 0640}, {"077", 0600}};
    for (const auto& m : masks) {
        const std::string launcher = "sh -c 'umask " + std::string(m.umask) + " && exec \"$@\"' sh";
        fs::remove(dir / "R.TXT");
        fs::remove(dir / "R.ANS");
        fs::remove(dir / "TALLY2.CFG");
        Result t = tally::test::runProgram(dir, TLINST_BINARY,
                                           "--ansi-report R.ANS --plain-report R.TXT", launcher);
        ASSERT_EQ(t.exitCode, 0) << t.err;
        EXPECT_EQ(modeOf(dir / "TALLY2.CFG"), m.mode) << "umask " << m.umask;
        writeFile(dir / "CALLERS.LOG", smallLog);
        Result r = run(launcher);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(modeOf(dir / "R.TXT"), m.mode) << "umask " << m.umask;
        EXPECT_EQ(modeOf(dir / "R.ANS"), m.mode) << "umask " << m.umask;
    }
    // The next run replaces the reports and keeps what they were.
    fs::permissions(dir / "R.TXT",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ASSERT_EQ(run("sh -c 'umask 077 && exec \"$@\"' sh").exitCode, 0);
    EXPECT_EQ(modeOf(dir / "R.TXT"), 0604u);

    if (!isRoot()) return; // the list's reader is nobody
    fs::remove(dir / "R.TXT");
    if (shell("setfacl -d -m u:nobody:r " + quoted(dir) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "no access lists on this file system";
    ASSERT_EQ(run("sh -c 'umask 077 && exec \"$@\"' sh").exitCode, 0);
    EXPECT_EQ(shell(asNobody + " cat " + quoted(dir / "R.TXT") + " >/dev/null 2>&1"), 0)
        << "the directory's default list lets nobody read the new report";
}

// A replace keeps the old file's access list and extended attributes, as a
// copy that keeps everything would: an account let read a bulletin or
// TALLY2.CFG that way may still read it after a run or an edit.
TEST_F(PosixSite, ReplaceKeepsTheAccessListAndAttributes) {
    makeSite("R.ANS", "R.TXT");
    writeFile(dir / "R.TXT", "yesterday");
    const fs::path captured = dir.parent_path() / "attributes";
    auto attributesOf = [&](const fs::path& path) {
        shell("getfacl --omit-header " + quoted(path) + " >" + quoted(captured) +
              " 2>/dev/null; getfattr -d " + quoted(path) + " >>" + quoted(captured) +
              " 2>/dev/null");
        return readFile(captured);
    };
    for (const char* name : {"R.TXT", "TALLY2.CFG"}) {
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write);
        if (shell("setfacl -m u:nobody:r " + quoted(dir / name) + " 2>/dev/null") != 0 ||
            shell("setfattr -n user.origin -v sysop " + quoted(dir / name) + " 2>/dev/null") != 0)
            GTEST_SKIP() << "no access lists or user attributes on this file system";
    }
    const std::string report = attributesOf(dir / "R.TXT");
    const std::string config = attributesOf(dir / "TALLY2.CFG");
    ASSERT_NE(report.find("user:nobody:r--"), std::string::npos) << report;
    ASSERT_NE(report.find("user.origin=\"sysop\""), std::string::npos) << report;

    Result r = run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(isCompleteReport(readFile(dir / "R.TXT")));
    EXPECT_EQ(attributesOf(dir / "R.TXT"), report);
    Result t = tally::test::runProgram(dir, TLINST_BINARY, "--bbs-name \"KEPT BBS\"");
    ASSERT_EQ(t.exitCode, 0) << t.err;
    EXPECT_NE(readFile(dir / "TALLY2.CFG").find("KEPT BBS"), std::string::npos);
    EXPECT_EQ(attributesOf(dir / "TALLY2.CFG"), config);
    if (isRoot()) {
        EXPECT_EQ(shell(asNobody + " cat " + quoted(dir / "R.TXT") + " >/dev/null 2>&1"), 0);
        EXPECT_EQ(shell(asNobody + " cat " + quoted(dir / "TALLY2.CFG") + " >/dev/null 2>&1"), 0);
    }
}

// On a full file system the reserve fails before any old byte changes.
TEST_F(PosixSite, FullDiskFailsAtTheReserve) {
    if (!isRoot()) GTEST_SKIP() << "needs root to mount";
    const fs::path small = dir / "small";
    fs::create_directory(small);
    const int result = inOwnMounts("mount -t tmpfs -o size=64k tmpfs " + quoted(small), [&] {
        writeFile(small / "R.TXT", "yesterday");
        tally::System system = tally::systemPlatform();
        tally::Files& files = *system.files;
        std::string big;
        tally::Handle h = tally::noHandle;
        if (files.createBeside((dir / "big").c_str(), big, h) != 0) return 4;
        const std::string bytes(200000, 'b');
        std::uint16_t written = 0;
        for (std::size_t at = 0; at < bytes.size(); at += written)
            if (files.write(h, bytes.data() + at, 40000, written) != 0) return 4;
        if (files.close(h) != 0) return 4;
        const bool refused = tally::writeOver(files, big.c_str(), (small / "R.TXT").c_str()) ==
                             tally::dosError::shortTextWrite;
        const bool kept = readFile(small / "R.TXT") == "yesterday";
        const bool removed = files.remove(big.c_str()) == 0;
        return (refused ? 0 : 1) | (kept ? 0 : 2) | (removed ? 0 : 8);
    });
    if (result == notMounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ASSERT_GE(result, 0) << "the child did not end by itself";
    EXPECT_EQ(result & 4, 0) << "the new file could not be written";
    EXPECT_EQ(result & 1, 0) << "the write was not refused at the reserve";
    EXPECT_EQ(result & 2, 0) << "the old report changed";
    EXPECT_EQ(result & 8, 0) << "the new file could not be removed";
}

// On a full file system that cannot reserve room itself (ext2), the
// library's stand-in grows the old file with zeros before it fails: the
// failed reserve cuts the old file back to what it was.
TEST_F(PosixSite, FailedReserveLeavesTheOldFileAsItWas) {
    if (!isRoot()) GTEST_SKIP() << "needs root to mount";
    const fs::path image = dir.parent_path() / "ext2.img", small = dir / "small";
    fs::create_directory(small);
    if (shell("truncate -s 1M " + quoted(image) + " && mkfs.ext2 -q -F " + quoted(image) +
              " >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mkfs.ext2 here";
    const int result = inOwnMounts("mount -o loop " + quoted(image) + " " + quoted(small), [&] {
        writeFile(small / "R.TXT", "OLDA");
        // Fill the file system, but for a few blocks.
        shell("dd if=/dev/zero of=" + quoted(small / "fill") + " bs=1k 2>/dev/null");
        shell("rm -f " + quoted(small / "fill") + " && dd if=/dev/zero of=" +
              quoted(small / "fill") + " bs=1k count=$(($(df -k --output=avail " + quoted(small) +
              " | tail -1) - 8)) 2>/dev/null");
        tally::System system = tally::systemPlatform();
        tally::Files& files = *system.files;
        std::string made;
        tally::Handle h = tally::noHandle;
        if (files.createTemporary(made, h) != 0) return 4;
        const std::string bytes(100000, 'n');
        std::uint16_t written = 0;
        for (std::size_t at = 0; at < bytes.size(); at += written)
            if (files.write(h, bytes.data() + at, 20000, written) != 0) return 4;
        if (files.close(h) != 0) return 4;
        const bool refused = tally::writeOver(files, made.c_str(), (small / "R.TXT").c_str()) ==
                             tally::dosError::shortTextWrite;
        const bool kept = readFile(small / "R.TXT") == "OLDA";
        const bool removed = files.remove(made.c_str()) == 0;
        return (refused ? 0 : 1) | (kept ? 0 : 2) | (removed ? 0 : 8);
    });
    if (result == notMounted) GTEST_SKIP() << "mounting a loop device is not permitted here";
    ASSERT_GE(result, 0) << "the child did not end by itself";
    EXPECT_EQ(result & 4, 0) << "the new file could not be written";
    EXPECT_EQ(result & 1, 0) << "the write was not refused at the reserve";
    EXPECT_EQ(result & 2, 0) << "the old file is not as it was";
    EXPECT_EQ(result & 8, 0) << "the new file could not be removed";
}

// On a read-only file system nothing can be written: the run stops before
// it reads the log, as it always did.
TEST_F(PosixSite, ReadOnlyFileSystemStopsAtOnce) {
    if (!isRoot()) GTEST_SKIP() << "needs root to mount";
    makeSite("R.ANS", "ro/R.TXT");
    fs::create_directory(dir / "ro");
    writeFile(dir / "ro" / "R.TXT", "yesterday");
    Result r = runMounted(bindMount(dir / "ro", dir / "ro") + " && mount -o remount,ro,bind " +
                          quoted(dir / "ro"));
    if (r.exitCode == notMounted) GTEST_SKIP() << "a read-only bind mount is not permitted here";
    EXPECT_EQ(r.exitCode, 150) << r.err;
    EXPECT_EQ(r.out, "Runtime error 150 at 0001:0030.\r\n");
    EXPECT_NE(r.err.find("tally: cannot create ro/R.TXT: Read-only file system"), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir / "ro" / "R.TXT"), "yesterday");
}

// In a sticky shared directory a user may not rename over a report of
// another owner's that they may write: it is written over, and stays its
// owner's.
TEST_F(PosixSite, StickyDirectoryReportOfAnotherOwner) {
    if (!isRoot()) GTEST_SKIP() << "needs root to act as a second user";
    makeSite("R.ANS", "R.TXT");
    writeFile(dir / "R.TXT", "yesterday");
    fs::permissions(dir / "R.TXT",
                    fs::perms::all &
                        ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
    Result r = run(asNobody);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(isCompleteReport(readFile(dir / "R.TXT")));
    struct stat st;
    ASSERT_EQ(::stat((dir / "R.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

// A report of another owner, in a directory that the user who runs tally may
// write: the new report cannot be given to that owner, so it stays the
// user's, with the old permission bits but without the set-user and
// set-group bits, which would then be the user's.
TEST_F(PosixSite, ReportThatCannotBeGivenAwayStaysTheUsers) {
    if (!isRoot()) GTEST_SKIP() << "needs root to act as a second user";
    makeSite("R.ANS", "R.TXT");
    writeFile(dir / "R.TXT", "yesterday");
    ASSERT_EQ(::chmod((dir / "R.TXT").c_str(), 06666), 0);
    fs::permissions(dir, fs::perms::all);
    Result r = run(asNobody);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(isCompleteReport(readFile(dir / "R.TXT")));
    struct stat st;
    ASSERT_EQ(::stat((dir / "R.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// A bulletin hard-linked into a file area: every name shows the new report.
TEST_F(PosixSite, HardLinkedReportStaysOneFile) {
    makeSite("R.ANS", "R.TXT");
    writeFile(dir / "R.TXT", "yesterday");
    fs::create_directory(dir / "files");
    fs::create_hard_link(dir / "R.TXT", dir / "files" / "BULLETIN.TXT");
    Result r = run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(isCompleteReport(readFile(dir / "R.TXT")));
    EXPECT_EQ(readFile(dir / "files" / "BULLETIN.TXT"), readFile(dir / "R.TXT"));
    EXPECT_EQ(fs::hard_link_count(dir / "R.TXT"), 2u);
}

// /dev/stdout as the report path, with the standard output appended to a
// log (as cron does): the report goes into that stream, and the log keeps
// its history.
TEST_F(PosixSite, DescriptorNameIsWrittenWhereItStands) {
    makeSite("R.ANS", "/dev/stdout");
    const fs::path log = dir.parent_path() / "tally.log";
    writeFile(log, "history\n");
    int code = shell("cd " + quoted(dir) + " && " + quoted(TALLY_BINARY) + " >>" + quoted(log) +
                     " 2>/dev/null");
    EXPECT_EQ(code, 0);
    const std::string text = readFile(log);
    EXPECT_EQ(text.rfind("history\n\x05", 0), 0u) << text.substr(0, 40);
    EXPECT_TRUE(isCompleteReport(text.substr(8)));
    EXPECT_TRUE(leftOver(dir.parent_path()).empty());
    // Through a pipe as well.
    code = shell("cd " + quoted(dir) + " && " + quoted(TALLY_BINARY) + " 2>/dev/null | cat >" +
                 quoted(log));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(isCompleteReport(readFile(log)));
}

// A report path that names the running program is refused.
TEST_F(PosixSite, ReportOverTheRunningProgramIsRefused) {
    const fs::path copy = dir / "tally";
    fs::copy_file(TALLY_PROGRAM_FILE, copy);
    const std::string program = readFile(copy);
    makeSite("R.ANS", "tally");
    Result r = tally::test::runProgram(dir, copy.string(), "", PROGRAM_LAUNCHER);
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("tally: cannot create tally: it is the running program"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(copy), program);
}

// A door list or caller log that is no regular file is refused at once
// (the run would scan /dev/zero for ever), and so is a report that is a
// named pipe, whose bytes no one would read.
TEST_F(PosixSite, InputsAndReportsThatAreNoFiles) {
    struct Case {
        const char* what;
        const char* name;
        const char* make; // shell command run in the site
        std::string told;
    } cases[] = {
        {"door list on /dev/zero", "DOOR.LST", "ln -s /dev/zero DOOR.LST",
         "tally: cannot read DOOR.LST: it is not a regular file (a device, a pipe or a directory)"},
        {"door list a named pipe", "DOOR.LST", "mkfifo DOOR.LST",
         "tally: cannot read DOOR.LST: DOOR.LST is a named pipe or a socket, not a file"},
        {"door list a directory", "DOOR.LST", "mkdir DOOR.LST",
         "tally: cannot read DOOR.LST: it is not a regular file (a device, a pipe or a directory)"},
        {"log on /dev/zero", "CALLERS.LOG", "rm CALLERS.LOG && ln -s /dev/zero CALLERS.LOG",
         "tally: cannot read CALLERS.LOG: it is not a regular file (a device, a pipe or a "
         "directory)"},
        {"log a named pipe", "CALLERS.LOG", "rm CALLERS.LOG && mkfifo CALLERS.LOG",
         "tally: cannot read CALLERS.LOG: CALLERS.LOG is a named pipe or a socket, not a file"},
        {"report a named pipe", "R.TXT", "mkfifo R.TXT",
         "tally: cannot create R.TXT: R.TXT is a named pipe or a socket, not a file"},
    };
    ASSERT_TRUE(fs::is_character_file("/dev/zero")) << "the cases need the system's /dev/zero";
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        makeSite("R.ANS", "R.TXT");
        ASSERT_EQ(shell("cd " + quoted(dir) + " && " + c.make), 0) << c.what;
        Result r = run("timeout 20");
        EXPECT_EQ(r.exitCode, 5) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "R.ANS")) << c.what;
    }
}

// SIGTERM, SIGHUP and Ctrl-C at random moments: each run ends with the
// yesterday's reports and 128 + the signal (255 for Ctrl-C), or with both
// new reports and 0; no new file is ever left behind. A signal may also come
// before the program has set its handlers (the later, the busier the
// machine): then the process dies by it, 128 + the signal, and has written
// nothing, which the same checks show.
TEST_F(PosixSite, SignalsAtRandomMomentsKeepTheReportsWhole) {
    std::string log = "03-01-93 18:02 start\r\n";
    while (log.size() < 8'000'000)
        log += "CALLER #1 JOHN SMITH at 2400 baud.\r\nExecuted door C\r\n";
    makeSite("R.ANS", "R.TXT", &log);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> delay(0, 40000); // microseconds
    struct Signal {
        const char* name;
        int number;
        int handled; // the exit code of a run that the signal ended
    } signals[] = {{"TERM", SIGTERM, 143}, {"HUP", SIGHUP, 129}, {"INT", SIGINT, 255}};
    int ended = 0, done = 0, early = 0;
    for (int round = 0; round < 30; ++round) {
        const Signal& s = signals[round % 3];
        writeFile(dir / "R.TXT", "yesterday's plain");
        writeFile(dir / "R.ANS", "yesterday's ANSI");
        // A background job of a shell ignores SIGINT unless it is asked for
        // again; the trap resets it for the program.
        char wait[32];
        std::snprintf(wait, sizeof wait, "%d.%06d", 0, delay(random));
        int code = shell("{ cd " + quoted(dir) + " && sh -c 'trap - INT; exec \"$0\"' " +
                         quoted(TALLY_BINARY) + " >/dev/null 2>&1 & pid=$!; sleep " + wait +
                         "; kill -" + s.name + " $pid; wait $pid; } 2>/dev/null");
        const std::string plain = readFile(dir / "R.TXT"), ansi = readFile(dir / "R.ANS");
        const std::string where = std::string(s.name) + " after " + wait + " s";
        if (code == 0) {
            ++done;
            EXPECT_TRUE(isCompleteReport(plain)) << where;
            EXPECT_TRUE(isCompleteAnsiReport(ansi)) << where;
        } else {
            ++ended;
            EXPECT_TRUE(code == s.handled || code == 128 + s.number) << where << ": " << code;
            early += code != s.handled;
            EXPECT_EQ(plain, "yesterday's plain") << where;
            EXPECT_EQ(ansi, "yesterday's ANSI") << where;
        }
        EXPECT_TRUE(leftOver(dir).empty()) << where;
    }
    EXPECT_GT(ended, 0) << "every run was done before its signal came";
    std::printf("[          ] %d runs ended by the signal (%d of Ctrl-C before the handler was "
                "set), %d done\n",
                ended, early, done);
}

// A signal that comes once the run has begun its reports (its first new file
// is there, so its handlers were set long before) ends it with the signal's
// own exit code, yesterday's reports whole and nothing left behind. The
// signal is sent when the new file appears, however slow the machine; a run
// that was done before it came is tried again.
TEST_F(PosixSite, SignalOnceTheReportsAreBegunIsHandled) {
    std::string log = "03-01-93 18:02 start\r\n";
    while (log.size() < 8'000'000)
        log += "CALLER #1 JOHN SMITH at 2400 baud.\r\nExecuted door C\r\n";
    makeSite("R.ANS", "R.TXT", &log);
    const struct {
        int number;
        int handled;
    } signals[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 255}};
    for (const auto& s : signals) {
        int code = 0;
        for (int attempt = 0; attempt < 20 && code == 0; ++attempt) {
            writeFile(dir / "R.TXT", "yesterday's plain");
            writeFile(dir / "R.ANS", "yesterday's ANSI");
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                tally::test::boundWrites();
                ::signal(SIGINT, SIG_DFL);
                if (::chdir(dir.c_str()) != 0) ::_exit(126);
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
                ::execl(TALLY_BINARY, TALLY_BINARY, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // The first new name in the directory is the run's first new file.
            alignas(inotify_event) char events[4096];
            const bool begun = ::read(watch, events, sizeof events) > 0;
            ::kill(child, s.number);
            ::close(watch);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(begun);
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        EXPECT_EQ(code, s.handled) << "signal " << s.number;
        EXPECT_EQ(readFile(dir / "R.TXT"), "yesterday's plain") << "signal " << s.number;
        EXPECT_EQ(readFile(dir / "R.ANS"), "yesterday's ANSI") << "signal " << s.number;
        EXPECT_TRUE(leftOver(dir).empty()) << "signal " << s.number;
    }
}

// Standard error on a closed pipe: the console line fails with 162 and the
// run says so on the standard output, instead of dying by SIGPIPE.
TEST_F(PosixSite, ClosedPipeIsAWriteError) {
    makeSite("R.ANS", "R.TXT");
    const fs::path out = dir.parent_path() / "out", rc = dir.parent_path() / "rc";
    shell("cd " + quoted(dir) + " && { sleep 0.3; " + quoted(TALLY_BINARY) + " 2>&3 >" +
          quoted(out) + "; echo $? >" + quoted(rc) + "; } 3>&1 | true");
    EXPECT_EQ(readFile(rc), "162\n");
    EXPECT_EQ(readFile(out), "Runtime error 162 at 0001:0010.\r\n");
}

// tlinst holds a break while it replaces the configuration: a signal that
// arrives meanwhile takes effect only once the new file is in place.
TEST(PosixBreakHold, SignalDuringTheReplaceWaitsForIt) {
    fs::path dir = tally::test::makeTempSite("tally-hold-");
    const fs::path target = dir / "TALLY2.CFG";
    writeFile(target, "old");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tally::test::boundWrites();
        // Other tests of this process may have taken the signal over.
        std::signal(SIGTERM, SIG_DFL);
        tally::System system = tally::systemPlatform(tally::BreakHandling::SystemDefault);
        // The signal comes as the hold begins, in the middle of the replace.
        struct SignalAtHold final : tally::ClockAndBreak {
            tally::ClockAndBreak& real;
            explicit SignalAtHold(tally::ClockAndBreak& clock) : real(clock) {}
            tally::CalendarDate today() override { return real.today(); }
            bool takeBreak() override { return real.takeBreak(); }
            void holdBreak(bool hold) override {
                real.holdBreak(hold);
                if (hold) ::kill(::getpid(), SIGTERM);
            }
        } clock(*system.clock);
        (void)tally::replaceFile(*system.files, clock, target.string(), "new");
        ::_exit(0); // not reached: the held signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(readFile(target), "new");
    EXPECT_TRUE(leftOver(dir).empty());
    tally::test::removeTempSite(dir);
}

// What a test starts cannot fill the disk: no file that it, or what it
// starts, writes grows past the tests' bound.
TEST(StartedPrograms, WriteNoFilePastTheBound) {
    fs::path dir = tally::test::makeTempSite("tally-bound-");
    const fs::path limits = dir / "limits";
    ASSERT_EQ(shell("sh -c 'cat /proc/$$/limits' >" + quoted(limits)), 0);
    const std::string text = readFile(limits);
    const auto at = text.find("Max file size");
    ASSERT_NE(at, std::string::npos) << text;
    std::istringstream line(text.substr(at + 13, text.find('\n', at) - at - 13));
    std::string soft, hard;
    line >> soft >> hard;
    const std::string bound = std::to_string(TALLY_TEST_FILE_LIMIT);
    EXPECT_EQ(soft, bound) << text;
    EXPECT_EQ(hard, bound) << text;
    tally::test::removeTempSite(dir);
}

} // namespace

namespace {

// Without /proc the running program is the file the shell found for its
// name: the name itself when it holds a '/', else the first of that name on
// PATH; nothing when neither leads to one.
TEST(RunningProgram, WithoutProcItIsWhatTheShellRan) {
    if (!isRoot()) GTEST_SKIP() << "needs root to hide /proc";
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string dir = self.parent_path().string();
    const std::string name = self.filename().string();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tally::test::boundWrites();
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            ::_exit(77);
        // An emulator (qemu-user) answers for /proc/self/exe itself.
        char answer[8];
        if (::readlink("/proc/self/exe", answer, sizeof answer) >= 0) ::_exit(78);
        ::setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
        bool found = tally::runningProgramPath(name.c_str()) == dir + "/" + name;
        bool asGiven = tally::runningProgramPath("./x/tally") == "./x/tally";
        bool none = tally::runningProgramPath("no-such-program-here").empty();
        ::_exit(found && asGiven && none ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this process may not mount over /proc";
    if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "/proc/self/exe answers without /proc here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
