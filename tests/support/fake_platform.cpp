/*
 * Answers the program's file and console calls from maps in memory. A call that can be made to
 * fail passes through `injected`, which logs and counts it and may hand back an error. Names go
 * through `canonical`, so linked names share one entry in `files`. Opening a file puts its name
 * and position into `handles_`; reads, writes and seeks work on `files` through that entry, with a
 * read-ahead block per handle when that is turned on. Until `close` drops the entry, `remove` and
 * `replace` refuse the file.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

namespace tally {

std::string directoryOf(const std::string& name) {
    auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The two standard handles are entries without a file name. Their text lives in
// `standardInputText` and `standardOutputText`, so `read` and `write` must branch on the handle
// before they look into `files`.
FakePlatform::FakePlatform() {
    handles_[standardInput] = {"", 0, false};
    handles_[standardOutput] = {"", 0, true};
}

void FakePlatform::failCall(PlatformCall call, int nth, std::uint16_t error) {
    faults_.push_back({call, nth, error});
}

// Counts run from the platform's construction, not from `failCall`, and only rise, so a fault
// strikes once at most. A fault on `Any` counts calls of all kinds together: with nth 3, an open
// and a read pass and the write after them fails. If two faults match the same call, the one added
// first gives the error.
std::uint16_t FakePlatform::injected(PlatformCall call) {
    calls.push_back(call);
    int n = ++counts_[call];
    int any = ++counts_[PlatformCall::Any];
    for (const auto& f : faults_) {
        if ((f.call == call && f.nth == n) || (f.call == PlatformCall::Any && f.nth == any))
            return f.error;
    }
    return 0;
}

// The standard handles are never closed, so they are always the 2 taken off. Locks count as open
// handles too.
std::size_t FakePlatform::openHandleCount() const {
    return handles_.size() - 2;
}

// Takes one step only, from the second name of a pair to the first. A file with three names
// therefore needs two pairs that share the same first name, and its bytes must stand in `files`
// under that name.
std::string FakePlatform::canonical(const std::string& name) const {
    for (const auto& [a, b] : links) {
        if (name == b) return a;
    }
    return name;
}

// A read-only directory bars new files only; a file that is already there may still be written. A
// name without a directory is looked up as ".".
bool FakePlatform::mayNotWrite(const std::string& name) const {
    if (readOnly.count(name)) return true;
    const std::string dir = directoryOf(name);
    return !files.count(name) && readOnly.count(dir.empty() ? "." : dir);
}

std::uint16_t FakePlatform::missingError(const std::string& name) const {
    std::string dir = directoryOf(name);
    if (!dir.empty() && !directories.count(dir)) return dosError::pathNotFound;
    return dosError::fileNotFound;
}

// Gives the lowest free number from 5 up, as DOS keeps 0 to 4 for its standard handles. Numbers
// are used again after a close, so nothing kept by handle may outlive the handle.
Handle FakePlatform::nextHandle() const {
    Handle h = 5;
    while (handles_.count(h))
        ++h;
    return h;
}

std::uint16_t FakePlatform::open(const char* name, std::uint8_t openMode, Handle& handle) {
    handle = noHandle;
    // Noted before a fault can strike, so the list also holds the modes of opens that failed.
    openModes.push_back(openMode);
    if (auto e = injected(PlatformCall::Open)) return e;
    std::string n = canonical(name);
    if (directories.count(n)) return dosError::accessDenied;
    if (!files.count(n)) return missingError(n);
    handle = nextHandle();
    // The low three bits of a DOS open mode are the access: 0 is reading only, any other value
    // lets `write` through.
    handles_[handle] = {n, 0, (openMode & 7) != 0};
    aheads_.erase(handle);
    return 0;
}

std::uint16_t FakePlatform::create(const char* name, Handle& handle) {
    handle = noHandle;
    created.push_back(name);
    if (auto e = injected(PlatformCall::Create)) return e;
    std::string n = canonical(name);
    if (n.empty() || directories.count(n)) return dosError::accessDenied;
    std::string dir = directoryOf(n);
    if (!dir.empty() && !directories.count(dir)) return dosError::pathNotFound;
    if (mayNotWrite(n)) return dosError::accessDenied;
    // An existing file is emptied only here, after every refusal, so a create that fails leaves
    // the old bytes alone.
    files[n].clear();
    handle = nextHandle();
    handles_[handle] = {n, 0, true};
    aheads_.erase(handle);
    return 0;
}

std::uint16_t FakePlatform::read(Handle handle, void* buffer, std::uint16_t count,
                                 std::uint16_t& got) {
    got = 0;
    auto it = handles_.find(handle);
    // Runs before the data is looked at, so bytes the hook appends can be seen by this very read.
    // The hook may open files or close others, but not close this handle, whose entry is still
    // used below.
    if (beforeRead && it != handles_.end()) beforeRead(handle, it->second.name);
    if (auto e = injected(PlatformCall::Read)) return e;
    if (it == handles_.end()) return dosError::invalidHandle;
    if (handle == standardInput) {
        std::size_t n = std::min<std::size_t>(count, standardInputText.size());
        std::memcpy(buffer, standardInputText.data(), n);
        standardInputText.erase(0, n);
        got = static_cast<std::uint16_t>(n);
        return 0;
    }
    const std::string& data = files[it->second.name];
    std::uint32_t pos = it->second.position;
    // With read-ahead, `position` stands at the end of what the block was filled with, not where
    // the reader is. With a size of 10, a 30-byte file and a first read of 4, it is 10 while 6
    // bytes are unread; `write` and `seek` take those 6 off again and get 4.
    if (ReadAhead* ahead = readAheadOf(handle)) {
        if (ahead->usedUp()) {
            std::size_t n = pos < data.size() ? data.size() - pos : 0;
            n = std::min({n, readAheadSize, sizeof ahead->block});
            std::memcpy(ahead->block, data.data() + pos, n);
            ahead->filled(n);
            it->second.position += static_cast<std::uint32_t>(n);
        }
        got = ahead->take(buffer, count);
        return 0;
    }
    if (pos < data.size()) {
        std::size_t n = std::min<std::size_t>(count, data.size() - pos);
        std::memcpy(buffer, data.data() + pos, n);
        got = static_cast<std::uint16_t>(n);
        it->second.position += got;
    }
    // Success with `got` still 0 is how the end of the file is told.
    return 0;
}

std::uint16_t FakePlatform::write(Handle handle, const void* buffer, std::uint16_t count,
                                  std::uint16_t& written) {
    written = 0;
    if (auto e = injected(PlatformCall::Write)) return e;
    auto it = handles_.find(handle);
    if (it == handles_.end()) return dosError::invalidHandle;
    if (!it->second.writable) return dosError::accessDenied;
    // The bytes must land where the reader stands, so the unread part is given back first. The
    // block is dropped because it may no longer match the file after the write.
    if (ReadAhead* ahead = readAheadOf(handle)) {
        it->second.position -= static_cast<std::uint32_t>(ahead->unread());
        ahead->drop();
    }
    const char* bytes = static_cast<const char*>(buffer);
    if (handle == standardOutput) {
        standardOutputText.append(bytes, count);
    } else {
        std::string& data = files[it->second.name];
        std::uint32_t pos = it->second.position;
        std::size_t end = std::max<std::size_t>(data.size(), pos);
        // Overwriting needs no room; only growth does, counted from the file's present size so
        // that a gap before `pos` is included. With 10 bytes in the file, room for 4, `pos` 8 and
        // `count` 10, the growth of 8 is too much and `count` becomes 10 + 4 - 8 = 6. On an
        // unlimited disk the inner test is never true, so the sum with `room`, which would wrap,
        // is not formed.
        if (pos + std::size_t{count} > end) {
            std::size_t room = roomFor(it->second.name);
            if (pos + std::size_t{count} - data.size() > room)
                count = static_cast<std::uint16_t>(
                    pos >= data.size() + room ? 0 : data.size() + room - pos);
        }
        // A write that starts past the end fills the gap with zeros.
        if (data.size() < pos) data.resize(pos, '\0');
        // Replaces what lies under the write and appends the rest: at position 8 of 10 bytes, 6
        // new bytes take the place of 2 and the file has 14.
        data.replace(pos, std::min<std::size_t>(count, data.size() - pos), bytes, count);
        it->second.position += count;
    }
    // A full disk is not an error here: the call succeeds with `written` below the count asked
    // for, and the caller must compare the two.
    written = count;
    return 0;
}

std::uint16_t FakePlatform::seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                                 std::uint32_t& position) {
    position = 0;
    if (auto e = injected(PlatformCall::Seek)) return e;
    auto it = handles_.find(handle);
    if (it == handles_.end() || handle <= standardOutput) return dosError::invalidHandle;
    std::int64_t base = 0;
    // This has to come before `base` is taken, or a seek from the current position would start at
    // the end of the block instead of at the reader.
    if (ReadAhead* ahead = readAheadOf(handle)) {
        it->second.position -= static_cast<std::uint32_t>(ahead->unread());
        ahead->drop();
    }
    if (origin == SeekOrigin::Current) base = it->second.position;
    if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(files[it->second.name].size());
    // Worked out in 64 bits, so that a target before the start shows as negative instead of
    // wrapping. A target past the end is allowed and does not grow the file; a later write does.
    std::int64_t target = base + distance;
    if (target < 0) return 131; // negative seek
    it->second.position = static_cast<std::uint32_t>(target);
    position = it->second.position;
    return 0;
}

// A close that fails gives the handle back all the same, as a system does.
std::uint16_t FakePlatform::close(Handle handle) {
    std::uint16_t e = injected(PlatformCall::Close);
    auto it = handles_.find(handle);
    if (handle <= standardOutput || it == handles_.end()) return e ? e : dosError::invalidHandle;
    // Room that was reserved and not used goes back to the disk.
    reservedTo_.erase(it->second.name);
    // Must follow the line above, which still reads the file's name from this entry.
    handles_.erase(it);
    aheads_.erase(handle);
    return e;
}

// The block is made when first asked for and stays with the handle until it is closed. Null means
// that reads are served directly: read-ahead is off, or the handle is a standard one or not open.
ReadAhead* FakePlatform::readAheadOf(Handle handle) {
    if (readAheadSize == 0 || handle <= standardOutput || !handles_.count(handle)) return nullptr;
    auto& ahead = aheads_[handle];
    if (!ahead) ahead = std::make_unique<ReadAhead>();
    return ahead.get();
}

bool FakePlatform::isDevice(Handle handle) {
    return handle == standardInput || (handle == standardOutput && standardOutputIsDevice);
}

// As on Windows, a file that is open cannot be removed.
std::uint16_t FakePlatform::remove(const char* name) {
    if (auto e = injected(PlatformCall::Remove)) return e;
    std::string n = canonical(name);
    if (isOpen(n) || heldOpen.count(n)) return dosError::sharingViolation;
    return files.erase(n) ? 0 : missingError(n);
}

// Locks have an empty name in `handles_`, so they do not make any named file count as open.
bool FakePlatform::isOpen(const std::string& name) const {
    for (const auto& [handle, file] : handles_) {
        if (handle > standardOutput && file.name == name) return true;
    }
    return false;
}

Files::FileKind FakePlatform::fileKind(const char* name) {
    std::string n = canonical(name);
    // Asked first, so a refused name need not exist. The words are kept for `describeError`, which
    // gives them out once, for the next access denied error.
    if (auto it = refused.find(n); it != refused.end()) {
        refusalWords_ = it->second;
        return FileKind::Refused;
    }
    if (devices.count(n) || directories.count(n)) return FileKind::Other;
    if (!files.count(n)) return FileKind::Missing;
    // Looking at the first names is enough, since `canonical` has already turned a second name
    // into its first.
    for (const auto& link : links)
        if (link.first == n) return FileKind::Linked;
    return FileKind::Regular;
}

std::uint16_t FakePlatform::createBeside(const char* target, std::string& newName, Handle& handle) {
    handle = noHandle;
    newName.clear();
    if (auto e = injected(PlatformCall::CreateBeside)) return e;
    std::string dir = directoryOf(canonical(target));
    if (!dir.empty() && !directories.count(dir)) return dosError::pathNotFound;
    // Stricter than `mayNotWrite`: a new name is needed in the directory, so a read-only directory
    // refuses this even when the target exists. `openInPlace` can still write such a target.
    if (readOnly.count(canonical(target)) || readOnly.count(dir.empty() ? "." : dir))
        return dosError::accessDenied;
    return createNew(dir, canonical(target), newName, handle);
}

// The counter only rises, so names follow the order of calls, such as "~1.TMP" and then
// "TEMP/~2.TMP". `avoid` is compared separately because the target may not exist yet and so would
// not be found in `files`; a target "~1.tmp" makes the first name "~2.TMP".
std::uint16_t FakePlatform::createNew(const std::string& dir, const std::string& avoid,
                                      std::string& newName, Handle& handle) {
    std::string name;
    do
        name = (dir.empty() ? "" : dir + "/") + "~" + std::to_string(++besideCount_) + ".TMP";
    while (files.count(name) || sameIgnoringCase(name, avoid));
    files[name].clear();
    handle = nextHandle();
    handles_[handle] = {name, 0, true};
    newName = name;
    return 0;
}

std::uint16_t FakePlatform::createTemporary(std::string& newName, Handle& handle) {
    handle = noHandle;
    newName.clear();
    // Shares its kind with `createBeside`, so a fault set by number must count both.
    if (auto e = injected(PlatformCall::CreateBeside)) return e;
    if (temporaryDirectory.empty()) return dosError::pathNotFound;
    return createNew(temporaryDirectory, "", newName, handle);
}

// Opens the file without emptying it, as a write-only handle at its start.
std::uint16_t FakePlatform::openInPlace(const char* target, Handle& handle) {
    handle = noHandle;
    if (auto e = injected(PlatformCall::Open)) return e;
    std::string n = canonical(target);
    if (directories.count(n)) return dosError::accessDenied;
    std::string dir = directoryOf(n);
    if (!dir.empty() && !directories.count(dir)) return dosError::pathNotFound;
    if (mayNotWrite(n)) return dosError::accessDenied;
    // Makes an empty file if there is none and leaves the bytes of an existing one as they are.
    files[n];
    handle = nextHandle();
    handles_[handle] = {n, 0, true};
    aheads_.erase(handle);
    return 0;
}

std::uint16_t FakePlatform::truncate(Handle handle) {
    if (auto e = injected(PlatformCall::Truncate)) return e;
    auto it = handles_.find(handle);
    if (it == handles_.end() || handle <= standardOutput) return dosError::invalidHandle;
    std::string& data = files[it->second.name];
    // Cuts at the handle's position and never lengthens: a position past the end leaves the size
    // alone. Reserved room is given up either way.
    if (data.size() > it->second.position) data.resize(it->second.position);
    reservedTo_.erase(it->second.name);
    return 0;
}

std::uint16_t FakePlatform::flush(Handle handle) {
    if (auto e = injected(PlatformCall::Flush)) return e;
    auto it = handles_.find(handle);
    if (it == handles_.end()) return dosError::invalidHandle;
    // Copies the whole file, so later writes leave `flushed` behind until the next flush. Standard
    // output has no file and simply succeeds.
    if (handle > standardOutput) flushed[it->second.name] = files[it->second.name];
    return 0;
}

// As on Windows, neither the new file nor the old one may be open.
std::uint16_t FakePlatform::replace(const char* from, const char* target) {
    if (auto e = injected(PlatformCall::Replace)) return e;
    std::string f = canonical(from), t = canonical(target);
    if (!files.count(f)) return missingError(f);
    if (isOpen(f) || isOpen(t) || heldOpen.count(t)) return dosError::sharingViolation;
    std::string dir = directoryOf(t);
    if (!dir.empty() && !directories.count(dir)) return dosError::pathNotFound;
    files[t] = files[f];
    files.erase(f);
    // Reached only by replaces that succeeded, so refused ones are in neither count.
    ++(breakHeld ? replacesHeld : replacesUnheld);
    return 0;
}

// Each file is charged the larger of its size and its reservation, and the unused part of the
// file's own reservation is added back. On a disk of 100, with a file of 30 reserved to 50 and
// another of 20, 70 are used: the first may grow by 30 + 20 = 50, the second by 30. The test on
// `used` keeps the subtraction from wrapping when a test sets a disk smaller than its files.
std::size_t FakePlatform::roomFor(const std::string& name) const {
    if (diskSize == SIZE_MAX) return SIZE_MAX;
    std::size_t used = 0;
    for (const auto& [fileName, data] : files) {
        auto room = reservedTo_.find(fileName);
        used += room == reservedTo_.end() ? data.size() : std::max(data.size(), room->second);
    }
    auto own = reservedTo_.find(name);
    auto it = files.find(name);
    std::size_t size = it == files.end() ? 0 : it->second.size();
    std::size_t kept = own == reservedTo_.end() || own->second < size ? 0 : own->second - size;
    return (used >= diskSize ? 0 : diskSize - used) + kept;
}

std::uint16_t FakePlatform::reserve(Handle handle, std::uint32_t length) {
    reserved.push_back(length);
    if (auto e = injected(PlatformCall::Reserve)) return e;
    auto it = handles_.find(handle);
    if (it == handles_.end()) return dosError::invalidHandle;
    const std::string& name = it->second.name;
    std::size_t size = files[name].size();
    // `length` is the whole size wanted, not an addition: a file of 30 that asks for 50 needs room
    // for 20. The file itself does not grow; only the note in `reservedTo_` changes what others
    // may use.
    if (length <= size) return 0;
    if (length - size > roomFor(name)) return dosError::shortTextWrite;
    reservedTo_[name] = length;
    return 0;
}

std::uint16_t FakePlatform::fileInfo(const char* name, FileInfo& info) {
    info = {};
    std::string n = canonical(name);
    if (directories.count(n)) {
        info.type = FileInfo::Type::Directory;
        info.links = 1;
        return 0;
    }
    // The type stays at the default that `info = {}` gave it, which marks neither a file nor a
    // directory.
    if (otherFiles.count(n) || devices.count(n)) {
        info.links = 1;
        return 0;
    }
    auto it = files.find(n);
    if (it == files.end()) return missingError(n);
    info.type = FileInfo::Type::Regular;
    info.size = it->second.size();
    info.links = 1;
    for (const auto& link : links)
        if (link.first == n) ++info.links;
    return 0;
}

// The lock is a handle of its own, onto no file.
std::uint16_t FakePlatform::lockFile(const char* name, Handle& handle) {
    locked.push_back(name);
    std::string dir = directoryOf(canonical(name));
    if (!dir.empty() && !directories.count(dir)) return dosError::pathNotFound;
    // A name may be locked again while a lock on it is held: each call gets a new handle, to be
    // given back with `close`. The call does not pass through `injected`, so it is neither in
    // `calls` nor open to faults.
    handle = nextHandle();
    handles_[handle] = {"", 0, false};
    return 0;
}

// Directories are files here too; "." is the current one.
bool FakePlatform::sameFile(const char* a, const char* b) {
    std::string ca = canonical(a), cb = canonical(b);
    // Two equal names that lead to nothing are not the same file.
    return ca == cb && (files.count(ca) || directories.count(ca) || ca == ".");
}

std::string FakePlatform::matchLetterCase(std::string_view name) {
    std::string n(name);
    // An exact match wins, so a file that differs only in case cannot take its place.
    if (files.count(canonical(n)) || directories.count(n)) return n;
    std::string dir = directoryOf(n);
    // Only the part after the last '/' is matched loosely; the directory must be spelled exactly.
    // For "/x" the directory is empty too, and the search for '/' keeps the slash out of the leaf.
    std::string leaf =
        dir.empty() && n.find('/') == std::string::npos ? n : n.substr(n.rfind('/') + 1);
    LetterCaseMatch match(leaf);
    for (const auto& [fileName, data] : files) {
        if (directoryOf(fileName) == dir)
            match.consider(dir.empty() ? fileName : fileName.substr(dir.size() + 1));
    }
    if (!match.found()) return n;
    return dir.empty() ? match.best() : dir + "/" + match.best();
}

std::uint16_t FakePlatform::consoleLine(std::string_view text, ConsoleAttr attr) {
    // A line that fails shows up in `calls` but not in `console`.
    if (auto e = injected(PlatformCall::Console)) return e;
    console.push_back({std::string(text), attr});
    return 0;
}

std::vector<std::string> FakePlatform::consoleText() const {
    std::vector<std::string> lines;
    for (const auto& r : console)
        lines.push_back(r.text);
    return lines;
}

} // namespace tally
