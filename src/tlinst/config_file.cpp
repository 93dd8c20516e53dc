#include "tlinst/config_file.h"

#include "share/io.h"
#include "share/write_over.h"
#include "tlinst/display.h"

#include <algorithm>
#include <string>

namespace tally {

std::uint8_t readOnlyMode(Files& platform) {
    Io io(platform);
    setOpenMode(io, ReadDenyNone);
    return io.openMode;
}

namespace {

// A refusal says why in its own words (a link another user planted, a file
// swapped since it was looked at); any other failure by its number.
std::string failureText(Files& platform, std::uint16_t error) {
    if (!platform.lastWasRefusal(error)) return dosErrorText(error);
    return platform.describeError(error);
}

std::optional<std::string> refusal(const std::string& path, const FileInfo& info,
                                   const ReadRules& rules) {
    if (info.type == FileInfo::Type::Directory) return path + " is a directory; it is left alone";
    if (info.type == FileInfo::Type::Other)
        return path + " is not a regular file (a device or a pipe, say); it is left alone";
    if (info.size > rules.sizeLimit)
        return path + " is " + std::to_string(info.size) + " bytes long, more than the " +
               std::to_string(rules.sizeLimit / 1024) + " KiB such a file can be; it is left alone";
    if (rules.forChange && !rules.breakLinks && info.links > 1)
        return path + " has " + std::to_string(info.links) +
               " hard links; replacing it would leave the other names with the old contents, "
               "so nothing is changed (give --break-links to replace it all the same)";
    return std::nullopt;
}

} // namespace

std::optional<std::string> readEditedFile(Files& platform, const std::string& path,
                                          const ReadRules& rules, EditedFile& file) {
    file = {};
    file.path = path;
    // Taken before the file is looked at: a run that creates it waits too.
    // Where no lock can be had (a directory this user may not write, on some
    // systems), the replace is refused all the same and says why.
    if (rules.forChange) {
        auto e = platform.lockFile(path.c_str(), file.lock);
        if (e && e != dosError::fileNotFound && e != dosError::pathNotFound &&
            e != dosError::accessDenied && e != dosError::writeProtected)
            return "cannot lock " + path + ": " + platform.describeError(e) + " (error " +
                   std::to_string(e) + ")";
    }
    auto giveUp = [&](std::optional<std::string> problem) {
        releaseEditedFile(platform, file);
        file.exists = false;
        file.bytes.clear();
        return problem;
    };
    // What is looked at here is what is read below: the platform opens the
    // file it found now, or none.
    FileInfo info;
    if (auto e = platform.fileInfo(path.c_str(), info)) {
        // Nothing there yet: the lock stays for the file to be made.
        if (e == dosError::fileNotFound || e == dosError::pathNotFound) return std::nullopt;
        return giveUp("cannot read " + path + ": " + failureText(platform, e));
    }
    if (auto problem = refusal(path, info, rules)) return giveUp(problem);

    Handle handle = noHandle;
    std::uint16_t opened = platform.open(path.c_str(), readOnlyMode(platform), handle);
    if (opened == dosError::fileNotFound || opened == dosError::pathNotFound)
        return giveUp(std::nullopt);
    if (opened) return giveUp("cannot read " + path + ": " + failureText(platform, opened));
    file.exists = true;
    // Only up to one byte over the limit: the file may have grown since it
    // was looked at, and a special file may never end.
    char block[16 * 1024];
    std::uint16_t failed = 0;
    while (file.bytes.size() <= rules.sizeLimit) {
        std::uint16_t got = 0;
        if ((failed = platform.read(handle, block, sizeof block, got)) != 0 || got == 0) break;
        file.bytes.append(block, got);
    }
    std::uint16_t closed = platform.close(handle);
    if (failed || closed)
        return giveUp("cannot read " + path + ": " + dosErrorText(failed ? failed : closed));
    if (file.bytes.size() > rules.sizeLimit) {
        info.size = file.bytes.size();
        return giveUp(refusal(path, info, rules));
    }
    return std::nullopt;
}

void releaseEditedFile(Files& platform, EditedFile& file) {
    if (file.lock != noHandle) platform.close(file.lock);
    file.lock = noHandle;
}

namespace {

std::optional<WriteFailure> writeAndReplace(Files& platform, const std::string& path,
                                            std::string_view bytes) {
    std::string temporary;
    Handle handle = noHandle;
    if (auto e = platform.createBeside(path.c_str(), temporary, handle)) {
        return WriteFailure{
            "cannot create a new file beside " + path + " (" + platform.describeError(e) + ")", e};
    }
    // The new file goes again on every failure; should that fail too, the
    // message says where it is left.
    auto fail = [&](std::string what, std::uint16_t error) {
        if (platform.remove(temporary.c_str()) != 0) what += " (" + temporary + " is left behind)";
        return WriteFailure{std::move(what), error};
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto count = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size() - done, 32768));
        std::uint16_t written = 0;
        auto e = platform.write(handle, bytes.data() + done, count, written);
        if (e == 0 && written == 0) e = dosError::shortTextWrite;
        if (e) {
            platform.close(handle);
            return fail("cannot write " + temporary, e);
        }
        done += written;
    }
    if (auto e = platform.flush(handle)) {
        platform.close(handle);
        return fail("cannot write " + temporary, e);
    }
    if (auto e = platform.close(handle)) return fail("cannot write " + temporary, e);
    // Where a file that is open cannot be replaced (Windows), the platform
    // waits a little for a reader that holds it for a moment.
    std::uint16_t replaced = platform.replace(temporary.c_str(), path.c_str());
    if (replaced == 0) return std::nullopt;
    if (!writingOverMayHelp(replaced))
        return fail("cannot replace " + path + " by " + temporary, replaced);
    // A program that holds the file open may be reading it: written over,
    // it could read part old and part new settings.
    if (platform.heldOpen(path.c_str()))
        return fail("cannot replace " + path + " while another program holds it open", replaced);
    // A file that cannot be replaced (a mount point, say) is written over.
    std::string words = platform.describeError(replaced);
    if (auto e = writeOver(platform, temporary.c_str(), path.c_str()))
        return fail("cannot replace " + path + " by " + temporary + " (" + words +
                        ") nor write over it",
                    e);
    (void)platform.remove(temporary.c_str());
    return std::nullopt;
}

} // namespace

std::optional<WriteFailure> replaceFile(Files& platform, ClockAndBreak& breaks,
                                        const std::string& path, std::string_view bytes) {
    breaks.holdBreak(true);
    auto failure = writeAndReplace(platform, path, bytes);
    breaks.holdBreak(false);
    return failure;
}

} // namespace tally
