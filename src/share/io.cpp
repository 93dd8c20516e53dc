/*
 * Joins numbered file errors to the words that explain them, so that a later run-time error can
 * name the file. A platform call goes through WatchedFiles, which records the number and words of
 * a failure by way of noted(). The caller then hands the number to one of Io's fail routines,
 * which takes the record and uses its words only when the numbers agree. So an error should be
 * reported before another failing call replaces the record. The free functions set the open-mode
 * byte, fill name fields and write to standard output.
 */
#include "share/io.h"

#include <algorithm>
#include <cstring>

namespace tally {

// A kind above WriteDenyNone leaves the mode as it was. ReadDenyNone (3), for example, gives 0x40
// from DOS 3 on and 0 before it.
void setOpenMode(Io& io, std::uint8_t kind) {
    // Below DOS 3 there are no sharing modes: only the bare access code.
    static constexpr std::uint8_t beforeDos3[] = {0, 1, 2, 0, 1};
    static constexpr std::uint8_t fromDos3[] = {0x20, 0x11, 2, 0x40, 0x41};
    if (kind > WriteDenyNone) return;
    io.openMode = io.files.dosMajorVersion() >= 3 ? fromDos3[kind] : beforeDos3[kind];
}

void copyFileName(char (&field)[fileNameSize], std::string_view name) {
    // One byte is kept for the zero: an 85-character name gives n = 79, and the zero goes into
    // field[79].
    std::size_t n = name.size() < fileNameSize - 1 ? name.size() : fileNameSize - 1;
    std::memcpy(field, name.data(), n);
    field[n] = '\0';
}

std::uint16_t writeStandardOutput(Files& files, std::string_view text) {
    while (!text.empty()) {
        std::uint16_t written = 0;
        // The count has to fit 16 bits, so long text goes out in pieces: 70000 bytes are offered
        // as 32768, 32768 and 4464.
        auto count = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0x8000));
        if (auto e = files.write(standardOutput, text.data(), count, written)) return e;
        // Without this stop, a stream that takes nothing and reports no error would keep the loop
        // running forever.
        if (written == 0) return dosError::shortTextWrite;
        text.remove_prefix(written);
    }
    return 0;
}

namespace {

std::string failureLine(std::string_view verb, std::string_view name, std::string_view words) {
    std::string text(verb);
    if (!name.empty()) {
        text += ' ';
        text += name;
    }
    text += ": ";
    text += words;
    return text;
}

} // namespace

void Io::failWithLastWords(std::uint16_t error) {
    // Taken even when an earlier error stands, so that these words cannot attach themselves to a
    // later error of the same number.
    WatchedFiles::Failure last = watched_.takeFailure();
    if (pendingError != 0) return;
    pendingError = error;
    // The numbers differ when the error did not come from the last failed call, as with
    // fileNotOpen, which is raised without one; the system's general words serve then.
    failureText_ = last.error == error ? std::move(last.text) : watched_.describeError(error);
}

void Io::fail(std::uint16_t error, std::string text) {
    watched_.takeFailure();
    // The first error wins: later ones change neither the number nor the text until it is taken.
    if (pendingError != 0) return;
    pendingError = error;
    failureText_ = std::move(text);
}

void Io::failAs(std::uint16_t error, std::string_view verb, std::string_view name) {
    WatchedFiles::Failure last = watched_.takeFailure();
    if (pendingError != 0) return;
    pendingError = error;
    // Only the system's words are kept from the record, since its own verb and name give way to
    // the caller's.
    failureText_ =
        failureLine(verb, name, last.error == error ? last.words : watched_.describeError(error));
}

WatchedFiles::Failure WatchedFiles::takeFailure() {
    Failure taken = std::move(last_);
    // Moving from last_ leaves its number in place, so this reset is what makes a second take
    // return error 0.
    last_ = {};
    return taken;
}

std::uint16_t WatchedFiles::noted(std::uint16_t error, std::string_view verb,
                                  std::string_view name) {
    // A success leaves the earlier record alone; it stays until it is taken or another failure
    // replaces it.
    if (error) {
        std::string words = system_.describeError(error);
        last_ = {error, failureLine(verb, name, words), words};
    }
    return error;
}

std::string WatchedFiles::nameOf(Handle handle) const {
    if (handle == standardInput) return "the standard input";
    if (handle == standardOutput) return "the standard output";
    auto it = names_.find(handle);
    // A handle that was not opened through this object has no entry and is told by number, such as
    // "handle 7".
    return it == names_.end() ? "handle " + std::to_string(handle) : it->second;
}

std::uint16_t WatchedFiles::open(const char* name, std::uint8_t openMode, Handle& handle) {
    std::uint16_t e = system_.open(name, openMode, handle);
    // Assignment, not insertion, so a handle number used again gets its new name.
    if (e == 0) names_[handle] = name;
    return noted(e, "cannot open", name);
}

std::uint16_t WatchedFiles::create(const char* name, Handle& handle) {
    std::uint16_t e = system_.create(name, handle);
    if (e == 0) names_[handle] = name;
    return noted(e, "cannot create", name);
}

std::uint16_t WatchedFiles::read(Handle handle, void* buffer, std::uint16_t count,
                                 std::uint16_t& got) {
    std::uint16_t e = system_.read(handle, buffer, count, got);
    // The name is looked up only on failure, which spares successful reads the map search and the
    // string.
    return e ? noted(e, "cannot read", nameOf(handle)) : 0;
}

// A write that the system takes only in part is the full disk that the text
// layer makes of it.
std::uint16_t WatchedFiles::write(Handle handle, const void* buffer, std::uint16_t count,
                                  std::uint16_t& written) {
    std::uint16_t e = system_.write(handle, buffer, count, written);
    // The call still returns 0. The record carries the number that writeWaiting makes of the short
    // count, so Io::fail finds matching words.
    if (e == 0 && written < count) noted(dosError::shortTextWrite, "cannot write", nameOf(handle));
    return e ? noted(e, "cannot write", nameOf(handle)) : 0;
}

std::uint16_t WatchedFiles::seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                                 std::uint32_t& position) {
    std::uint16_t e = system_.seek(handle, distance, origin, position);
    return e ? noted(e, "cannot seek in", nameOf(handle)) : 0;
}

std::uint16_t WatchedFiles::close(Handle handle) {
    std::uint16_t e = system_.close(handle);
    // This must come before the erase, or the message would lose the file's name. The entry goes
    // even when the close fails.
    if (e) noted(e, "cannot close", nameOf(handle));
    names_.erase(handle);
    return e;
}

std::uint16_t WatchedFiles::remove(const char* name) {
    return noted(system_.remove(name), "cannot remove", name);
}

std::uint16_t WatchedFiles::createBeside(const char* target, std::string& created, Handle& handle) {
    std::uint16_t e = system_.createBeside(target, created, handle);
    if (e == 0) names_[handle] = target;
    return noted(e, "cannot create", target);
}

std::uint16_t WatchedFiles::createTemporary(std::string& created, Handle& handle) {
    std::uint16_t e = system_.createTemporary(created, handle);
    if (e == 0) names_[handle] = created;
    return noted(e, "cannot create", "a temporary file");
}

std::uint16_t WatchedFiles::openWritten(const char* created, Handle& handle, std::uint32_t& size) {
    std::uint16_t e = system_.openWritten(created, handle, size);
    if (e == 0) names_[handle] = created;
    return noted(e, "cannot open", created);
}

std::uint16_t WatchedFiles::openInPlace(const char* target, Handle& handle) {
    std::uint16_t e = system_.openInPlace(target, handle);
    if (e == 0) names_[handle] = target;
    return noted(e, "cannot write", target);
}

std::uint16_t WatchedFiles::reserve(Handle handle, std::uint32_t size) {
    std::uint16_t e = system_.reserve(handle, size);
    return e ? noted(e, "cannot make room for", nameOf(handle)) : 0;
}

std::uint16_t WatchedFiles::truncate(Handle handle) {
    std::uint16_t e = system_.truncate(handle);
    return e ? noted(e, "cannot write", nameOf(handle)) : 0;
}

std::uint16_t WatchedFiles::flush(Handle handle) {
    std::uint16_t e = system_.flush(handle);
    return e ? noted(e, "cannot write", nameOf(handle)) : 0;
}

std::uint16_t WatchedFiles::replace(const char* from, const char* target) {
    // Only the target is named in the message; the file that was to take its place is not.
    return noted(system_.replace(from, target), "cannot replace", target);
}

} // namespace tally
