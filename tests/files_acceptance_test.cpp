// What every Files must do, run against each of them: the system's own (POSIX
// here, Windows under wine) and the fake that the other tests run on, with
// and without its read-ahead. A port of the platform passes these first; what
// only one system does is tested in platform_test.cpp.
#include "platform/platform.h"
#include "share/write_over.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tally;

namespace {

// A directory of its own in the Files under test, and the means to look at
// and change it from outside, as another program would.
class Site {
  public:
    // Sites are held as std::unique_ptr<Site>, so the derived destructor, which for SystemSite
    // deletes the directory from disk, runs only because this one is virtual.
    virtual ~Site() = default;
    virtual Files& files() = 0;
    // The name the Files under test know a file of the directory by.
    virtual std::string path(const std::string& leaf) const = 0;
    virtual void makeDirectory(const std::string& leaf) = 0;
    // Adds to the end of the file and makes it first if it is not there. Tests also call it while
    // the Files under test has the same file open.
    virtual void append(const std::string& leaf, const std::string& bytes) = 0;
    // A missing file gives nullopt and an empty file gives "", so a test comparing with "" also
    // proves that the file exists.
    virtual std::optional<std::string> contents(const std::string& leaf) const = 0;
    // The leaf names of the directory's entries, sorted.
    virtual std::vector<std::string> entries() const = 0;

    // The remove comes first because append only adds: without it a second put of the same leaf
    // would leave both texts in the file. Removing a leaf that is not there is harmless in both
    // sites.
    void put(const std::string& leaf, const std::string& bytes) {
        remove(leaf);
        append(leaf, bytes);
    }
    // path("") is the directory with its separator, so its length is the prefix to cut: in the
    // fake, "site/report" loses 5 characters and gives "report". The name must lie in the site;
    // one shorter than the prefix makes substr throw.
    std::string leafOf(const std::string& name) const { return name.substr(path("").size()); }

  protected:
    virtual void remove(const std::string& leaf) = 0;
};

// Runs the contract on real files in a new directory under the system's temporary one. The
// directory is reached through the standard library and not through system_, so what a test sees
// does not depend on the code it is testing.
class SystemSite : public Site {
  public:
    SystemSite() {
        std::random_device random;
        // The random number keeps test processes that run at the same time out of each other's
        // directories.
        dir_ = fs::temp_directory_path() / ("tally-files-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    ~SystemSite() override {
        // With an error code remove_all reports a failure instead of throwing it, since an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Files& files() override { return *system_.files; }
    std::string path(const std::string& leaf) const override { return (dir_ / leaf).string(); }
    void makeDirectory(const std::string& leaf) override { fs::create_directory(dir_ / leaf); }
    void append(const std::string& leaf, const std::string& bytes) override {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are in the file when append returns. Binary mode keeps "\r\n" as it is on
        // Windows.
        std::ofstream(dir_ / leaf, std::ios::binary | std::ios::app) << bytes;
    }
    std::optional<std::string> contents(const std::string& leaf) const override {
        std::ifstream in(dir_ / leaf, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> entries() const override {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives entries in no set order; sorted, they can be compared with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

  protected:
    void remove(const std::string& leaf) override { fs::remove(dir_ / leaf); }

  private:
    // The site owns the system, so the reference that files() gives is good only while the site
    // lives.
    System system_ = systemPlatform();
    fs::path dir_;
};

// Runs the contract on the fake, whose files and directories are plain containers keyed by full
// name. Looking from outside therefore means reading those containers directly, without a call to
// Files.
class FakeSite : public Site {
  public:
    explicit FakeSite(std::size_t readAheadSize) {
        // Both directories must be entered here. "tmp" stands beside "site" and not in it, so that
        // a temporary file falls outside the site as the contract demands.
        fake_.directories = {"site", "tmp"};
        fake_.temporaryDirectory = "tmp";
        fake_.readAheadSize = readAheadSize;
    }
    Files& files() override { return fake_; }
    std::string path(const std::string& leaf) const override { return "site/" + leaf; }
    void makeDirectory(const std::string& leaf) override { fake_.directories.insert(path(leaf)); }
    void append(const std::string& leaf, const std::string& bytes) override {
        // The index operator makes an empty entry for a name not there yet, which gives append the
        // same file-making effect as in SystemSite.
        fake_.files[path(leaf)] += bytes;
    }
    std::optional<std::string> contents(const std::string& leaf) const override {
        // A lookup by find adds no entry, so asking for a missing file does not bring it into
        // being.
        auto it = fake_.files.find(path(leaf));
        if (it == fake_.files.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> entries() const override {
        std::vector<std::string> names;
        // Files and directories are kept apart in the fake, so both are gathered, and names whose
        // directory is not "site", such as a temporary file's, are passed over.
        for (const auto& [name, bytes] : fake_.files)
            if (directoryOf(name) == "site") names.push_back(leafOf(name));
        for (const auto& name : fake_.directories)
            if (directoryOf(name) == "site") names.push_back(leafOf(name));
        std::sort(names.begin(), names.end());
        return names;
    }

  protected:
    void remove(const std::string& leaf) override { fake_.files.erase(path(leaf)); }

  private:
    FakePlatform fake_;
};

// One row of the table of Files to test. It holds a way to make a Site and not a Site itself, so
// that each test starts with an empty directory.
struct Implementation {
    const char* name;
    std::function<std::unique_ptr<Site>()> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Implementation. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Implementation& implementation, std::ostream* out) {
    *out << implementation.name;
}

// The names become part of the test names, so they must differ from one another and hold only
// letters and digits.
const Implementation implementations[] = {
    {"System", [] { return std::make_unique<SystemSite>(); }},
    {"Fake", [] { return std::make_unique<FakeSite>(0); }},
    // Filled a few bytes at a time, so every read crosses a block's end.
    {"FakeReadingAhead", [] { return std::make_unique<FakeSite>(7); }},
};

// GoogleTest builds a new fixture for every test and every implementation, so no test sees files
// or handles left by another.
struct FilesContract : ::testing::TestWithParam<Implementation> {
    std::unique_ptr<Site> site = GetParam().make();
    // Bound from site, so it must be declared after it: members are initialised in the order of
    // their declaration.
    Files& files = site->files();

    std::string path(const std::string& leaf) const { return site->path(leaf); }
    // Reads from the handle's present position to the end of the data. The end is a read that
    // succeeds with a count of 0; a short read is not the end, since a block read ahead may run
    // out in the middle of the buffer.
    std::string readAll(Handle h) {
        std::string seen;
        char buffer[128];
        std::uint16_t got = 0;
        do {
            EXPECT_EQ(files.read(h, buffer, sizeof buffer, got), 0);
            seen.append(buffer, got);
        } while (got > 0);
        return seen;
    }
    // The count is 16 bits wide, so bytes may hold at most 65535 characters; 65536 would be passed
    // as 0 and fail the check on written. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    void writeAll(Handle h, const std::string& bytes) {
        std::uint16_t written = 0;
        ASSERT_EQ(files.write(h, bytes.data(), static_cast<std::uint16_t>(bytes.size()), written),
                  0);
        EXPECT_EQ(written, bytes.size());
    }
};

// Tells a missing last part from a missing directory on the way to it. A file used as a directory,
// as in "file/below", counts as the second.
TEST_P(FilesContract, OpenAndCreateFailInDosTerms) {
    site->makeDirectory("sub");
    site->put("file", "x");
    struct Case {
        std::string name;
        std::uint16_t error;
    } cases[] = {
        {path("missing"), dosError::fileNotFound},
        {path("nodir/missing"), dosError::pathNotFound},
        {path("file/below"), dosError::pathNotFound},
        {path("sub"), dosError::accessDenied}, // a directory is no file
    };
    for (const auto& c : cases) {
        Handle h = 0;
        EXPECT_EQ(files.open(c.name.c_str(), 0x40, h), c.error) << c.name;
        // A failed open must hand back noHandle, so that a caller cannot go on to use a number
        // that was never opened.
        EXPECT_EQ(h, noHandle) << c.name;
        EXPECT_FALSE(files.describeError(c.error).empty()) << c.name;
    }
    Handle h = 0;
    EXPECT_EQ(files.create(path("nodir/new").c_str(), h), dosError::pathNotFound);
    EXPECT_EQ(h, noHandle);
    EXPECT_EQ(files.create(path("sub").c_str(), h), dosError::accessDenied);
    // The refused creates left nothing behind: there is no "new", and "sub" is still listed.
    EXPECT_EQ(site->entries(), (std::vector<std::string>{"file", "sub"}));
}

// A handle that was never given, or was given back, is refused with 6, and
// nothing else is touched by the refusal; the standard handles are never
// closed.
TEST_P(FilesContract, HandlesNotOpenAreRefused) {
    site->put("file", "kept");
    Handle h = noHandle;
    ASSERT_EQ(files.open(path("file").c_str(), 2, h), 0);
    ASSERT_EQ(files.close(h), 0);
    char buffer[8];
    // Set to 1 so that the first refused read has to clear the count itself for the check below to
    // pass.
    std::uint16_t count = 1;
    std::uint32_t position = 1;
    // Nothing is opened inside the loop, so the number in h is not given out again and stays stale
    // throughout.
    for (Handle stale : {h, noHandle, Handle{9}, Handle{15}, Handle{16}, Handle{4000}}) {
        EXPECT_EQ(files.close(stale), dosError::invalidHandle) << stale;
        EXPECT_EQ(files.read(stale, buffer, sizeof buffer, count), dosError::invalidHandle);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(files.write(stale, "x", 1, count), dosError::invalidHandle);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(files.seek(stale, 0, SeekOrigin::Start, position), dosError::invalidHandle);
        EXPECT_EQ(files.flush(stale), dosError::invalidHandle) << stale;
        EXPECT_EQ(files.truncate(stale), dosError::invalidHandle) << stale;
    }
    EXPECT_EQ(files.close(standardInput), dosError::invalidHandle);
    EXPECT_EQ(files.close(standardOutput), dosError::invalidHandle);
    EXPECT_EQ(site->contents("file"), "kept");
}

TEST_P(FilesContract, CreateEmptiesAndWrites) {
    // Longer than the text written next: 23 characters against 5. If create did not empty the
    // file, the old tail would still follow "today".
    site->put("report", "yesterday's longer text");
    Handle h = noHandle;
    ASSERT_EQ(files.create(path("report").c_str(), h), 0);
    writeAll(h, "today");
    EXPECT_EQ(files.flush(h), 0);
    ASSERT_EQ(files.close(h), 0);
    EXPECT_EQ(site->contents("report"), "today");
    ASSERT_EQ(files.create(path("new").c_str(), h), 0);
    ASSERT_EQ(files.close(h), 0);
    EXPECT_EQ(site->contents("new"), "");
}

// Reads come from a block read ahead, yet what another program appends after
// the block was taken is still seen once the block is used up.
TEST_P(FilesContract, ReadsSeeAppendedBytes) {
    site->put("log", std::string(1000, 'a'));
    Handle h = noHandle;
    ASSERT_EQ(files.open(path("log").c_str(), 0x40, h), 0);
    char buffer[128];
    std::uint16_t got = 0;
    ASSERT_EQ(files.read(h, buffer, sizeof buffer, got), 0);
    std::string seen(buffer, got);
    // The handle is still open, and bytes of the first block may be waiting in it. 872 of the
    // first 1000 are unread if the read filled its buffer, and the 500 new ones must follow them
    // without a gap.
    site->append("log", std::string(500, 'b'));
    seen += readAll(h);
    EXPECT_EQ(seen, std::string(1000, 'a') + std::string(500, 'b'));
    site->append("log", "late\r\n");
    // The readAll above already met the end of the file. That end must not be remembered: bytes
    // appended later are read through the same handle, with their CR and LF unchanged.
    EXPECT_EQ(readAll(h), "late\r\n");
    EXPECT_EQ(files.close(h), 0);
}

// The position a caller sees is the count of bytes handed out, not how far a block was read ahead.
// With blocks of 7, the first read may have fetched "0123456" while the caller stands at 3.
TEST_P(FilesContract, SeekAndWriteRespectWhatWasRead) {
    site->put("f", "0123456789");
    Handle h = noHandle;
    ASSERT_EQ(files.open(path("f").c_str(), 2, h), 0);
    char buffer[4];
    std::uint16_t got = 0;
    ASSERT_EQ(files.read(h, buffer, 3, got), 0);
    ASSERT_EQ(got, 3);
    std::uint32_t at = 0;
    // Moving by 0 from the current position is how the position is asked for.
    ASSERT_EQ(files.seek(h, 0, SeekOrigin::Current, at), 0);
    EXPECT_EQ(at, 3u);
    // Goes in at 3 and replaces "34", giving "012xy56789". A write from the end of the block read
    // ahead would land further on. The length stays 10, as the next seek shows.
    writeAll(h, "xy");
    ASSERT_EQ(files.seek(h, 0, SeekOrigin::End, at), 0);
    EXPECT_EQ(at, 10u);
    ASSERT_EQ(files.seek(h, -2, SeekOrigin::End, at), 0);
    EXPECT_EQ(at, 8u);
    // Four bytes are asked for at 8 of 10, so the read succeeds with the two that are left.
    ASSERT_EQ(files.read(h, buffer, 4, got), 0);
    EXPECT_EQ(std::string(buffer, got), "89");
    EXPECT_EQ(files.close(h), 0);
    EXPECT_EQ(site->contents("f"), "012xy56789");
}

TEST_P(FilesContract, FileKindsAndInformation) {
    site->put("file", "12345");
    site->makeDirectory("sub");
    EXPECT_EQ(files.fileKind(path("file").c_str()), Files::FileKind::Regular);
    EXPECT_EQ(files.fileKind(path("missing").c_str()), Files::FileKind::Missing);
    // fileKind has one answer for a missing file and a missing directory; fileInfo, below, tells
    // the two apart by its error.
    EXPECT_EQ(files.fileKind(path("nodir/missing").c_str()), Files::FileKind::Missing);
    EXPECT_EQ(files.fileKind(path("sub").c_str()), Files::FileKind::Other);

    FileInfo info;
    ASSERT_EQ(files.fileInfo(path("file").c_str(), info), 0);
    EXPECT_EQ(info.type, FileInfo::Type::Regular);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.links, 1u);
    ASSERT_EQ(files.fileInfo(path("sub").c_str(), info), 0);
    EXPECT_EQ(info.type, FileInfo::Type::Directory);
    EXPECT_EQ(files.fileInfo(path("missing").c_str(), info), dosError::fileNotFound);
    EXPECT_EQ(files.fileInfo(path("nodir/missing").c_str(), info), dosError::pathNotFound);
}

TEST_P(FilesContract, LetterCaseAndSameFile) {
    site->put("Callers.Log", "x");
    // Where the file system ignores case, this put removes the file made above and leaves a single
    // one, which is why the check below has two outcomes.
    site->put("CALLERS.log", "y");
    EXPECT_EQ(files.matchLetterCase(path("Callers.Log")), path("Callers.Log"));
    // Neither name matches exactly but both do when case is ignored. They first differ at the
    // second letter, where 'A' (0x41) comes before 'a' (0x61), so CALLERS.log is chosen.
    std::string found = files.matchLetterCase(path("CALLERS.LOG"));
    // On a file system that ignores case the exact name is there already.
    if (found != path("CALLERS.LOG")) {
        EXPECT_EQ(found, path("CALLERS.log")) << "the first in byte order";
    }
    // With nothing to match, the name comes back as it was given, so a caller can use the result
    // without a check.
    EXPECT_EQ(files.matchLetterCase(path("none.txt")), path("none.txt"));
    EXPECT_TRUE(files.sameFile(path("Callers.Log").c_str(), path("Callers.Log").c_str()));
    EXPECT_FALSE(files.sameFile(path("Callers.Log").c_str(), path("none.txt").c_str()));
    EXPECT_FALSE(files.sameFile(path("none.txt").c_str(), path("none.txt").c_str()))
        << "nothing is no file";
}

// The new file is made beside the old one under a name of its own, empty,
// and is the old file's after the replace; until then the old file is as it
// was. A target that is not there yet is simply made.
TEST_P(FilesContract, ReplaceAFileWhole) {
    site->put("report", "old bytes");
    std::string first, second;
    Handle a = noHandle, b = noHandle;
    ASSERT_EQ(files.createBeside(path("report").c_str(), first, a), 0);
    // Made while the first is still open and the target untouched, so two writers of one report do
    // not share a new file.
    ASSERT_EQ(files.createBeside(path("report").c_str(), second, b), 0);
    EXPECT_NE(first, second);
    EXPECT_NE(first, path("report"));
    EXPECT_EQ(first.rfind(path(""), 0), 0u) << first << " lies in the target's directory";
    EXPECT_EQ(site->contents(site->leafOf(first)), "");
    // Closed before it is removed, because an open file may refuse removal; the fake answers that
    // with a sharing violation.
    EXPECT_EQ(files.close(b), 0);
    EXPECT_EQ(files.remove(second.c_str()), 0);
    writeAll(a, "new");
    EXPECT_EQ(files.flush(a), 0);
    // Even written and flushed, the new bytes are only in the new file; the target changes at the
    // replace and not before.
    EXPECT_EQ(site->contents("report"), "old bytes");
    EXPECT_EQ(files.close(a), 0);
    ASSERT_EQ(files.replace(first.c_str(), path("report").c_str()), 0);
    EXPECT_EQ(site->contents("report"), "new");

    std::string made;
    ASSERT_EQ(files.createBeside(path("fresh").c_str(), made, a), 0);
    writeAll(a, "made");
    ASSERT_EQ(files.close(a), 0);
    ASSERT_EQ(files.replace(made.c_str(), path("fresh").c_str()), 0);
    EXPECT_EQ(site->contents("fresh"), "made");
    // No name from createBeside is left over: one was removed and the other two became their
    // targets.
    EXPECT_EQ(site->entries(), (std::vector<std::string>{"fresh", "report"}));
}

TEST_P(FilesContract, ReplaceAndRemoveFailures) {
    // Filled beforehand so that the check below shows that a failed createBeside clears the name.
    std::string name = "x";
    Handle h = 0;
    EXPECT_EQ(files.createBeside(path("nodir/report").c_str(), name, h), dosError::pathNotFound);
    EXPECT_EQ(h, noHandle);
    EXPECT_TRUE(name.empty());
    site->put("report", "kept");
    // The source is what is missing here, and the existing target must survive the failure.
    EXPECT_EQ(files.replace(path("missing").c_str(), path("report").c_str()),
              dosError::fileNotFound);
    EXPECT_EQ(files.remove(path("missing").c_str()), dosError::fileNotFound);
    EXPECT_EQ(site->contents("report"), "kept");
    EXPECT_EQ(site->entries(), std::vector<std::string>{"report"});
}

// Writing over in place: the open empties nothing, the file ends where the
// new bytes do, and a missing file is made. A temporary file lies outside
// the directory.
TEST_P(FilesContract, WriteOverInPlace) {
    site->put("report", std::string(5000, 'o'));
    Handle h = noHandle;
    ASSERT_EQ(files.openInPlace(path("report").c_str(), h), 0);
    EXPECT_EQ(site->contents("report")->size(), 5000u);
    EXPECT_EQ(files.reserve(h, 5), 0);
    writeAll(h, "fresh");
    // Five new bytes and then an old 'o': writing in place shortens nothing by itself.
    EXPECT_EQ(site->contents("report")->substr(0, 6), "fresho");
    // Cuts at the handle's position, which is 5 after the write, so it has to come after the last
    // write and before the close.
    ASSERT_EQ(files.truncate(h), 0);
    ASSERT_EQ(files.close(h), 0);
    EXPECT_EQ(site->contents("report"), "fresh");

    std::string made;
    ASSERT_EQ(files.createBeside(path("new").c_str(), made, h), 0);
    // More than 32767 bytes, so a count handled as a signed 16-bit number would go wrong, yet
    // still within what one write can take.
    writeAll(h, std::string(40000, 'n'));
    ASSERT_EQ(files.close(h), 0);
    // writeOver copies and leaves its source in place, so the same file serves all three calls and
    // has to be removed by hand afterwards.
    EXPECT_EQ(writeOver(files, made.c_str(), path("report").c_str()), 0);
    EXPECT_EQ(site->contents("report"), std::string(40000, 'n'));
    EXPECT_EQ(writeOver(files, made.c_str(), path("made").c_str()), 0);
    EXPECT_EQ(site->contents("made"), std::string(40000, 'n'));
    EXPECT_EQ(writeOver(files, made.c_str(), path("nodir/x").c_str()), dosError::pathNotFound);
    EXPECT_EQ(files.remove(made.c_str()), 0);

    std::string temporary;
    ASSERT_EQ(files.createTemporary(temporary, h), 0);
    EXPECT_NE(temporary.rfind(path(""), 0), 0u) << temporary << " lies outside the site";
    EXPECT_EQ(files.fileKind(temporary.c_str()), Files::FileKind::Regular);
    EXPECT_EQ(files.close(h), 0);
    EXPECT_EQ(files.remove(temporary.c_str()), 0);
    EXPECT_EQ(files.fileKind(temporary.c_str()), Files::FileKind::Missing);
    EXPECT_EQ(site->entries(), (std::vector<std::string>{"made", "report"}));
}

// The lock is a handle: given back, it may be taken again; a file may be
// made and replaced while it is held. A lock in no directory is refused.
TEST_P(FilesContract, LockAFile) {
    Handle lock = noHandle;
    // The file to be locked does not exist yet; a lock is taken on the name all the same.
    ASSERT_EQ(files.lockFile(path("TALLY2.CFG").c_str(), lock), 0);
    EXPECT_NE(lock, noHandle);
    std::string made;
    Handle h = noHandle;
    ASSERT_EQ(files.createBeside(path("TALLY2.CFG").c_str(), made, h), 0);
    ASSERT_EQ(files.close(h), 0);
    EXPECT_EQ(files.replace(made.c_str(), path("TALLY2.CFG").c_str()), 0);
    EXPECT_EQ(files.close(lock), 0);
    // Succeeds only if closing the handle really gave up the lock, and shows that the replace in
    // between did not spoil the name for locking.
    ASSERT_EQ(files.lockFile(path("TALLY2.CFG").c_str(), lock), 0);
    EXPECT_EQ(files.close(lock), 0);
    EXPECT_EQ(files.lockFile(path("nodir/TALLY2.CFG").c_str(), lock), dosError::pathNotFound);
}

// Runs each test once per row of the table and ends the test's name with the row's, as in
// EveryFiles/FilesContract.LockAFile/Fake, where it would otherwise be a bare index.
INSTANTIATE_TEST_SUITE_P(EveryFiles, FilesContract, ::testing::ValuesIn(implementations),
                         [](const auto& each) { return std::string(each.param.name); });

} // namespace
