// A whole run on the fake platform from arbitrary inputs: the configuration
// record, an optional door list and the caller log. Whatever they hold, the
// run ends with success or a run-time error, leaves every input as it was,
// and a successful run writes two reports of the fixed frame.
//
// Input: the record's 263 bytes first, then the door list, then the log; the
// control values are taken from the end (FuzzedDataProvider).
#include "check.h"
#include "line_model.h"
#include "run/run.h"
#include "settings/config.h"
#include "support/config_record.h"
#include "support/fake_platform.h"
#include "support/stat_line_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace tally;
using tally::test::logLines;

namespace {

using test::ansiReportAt;
using test::logDirectoryAt;
using test::plainReportAt;
using test::putText;
using test::shownCount;

// A record text as the run uses it: at most 60 characters, and as a file
// name it ends at a zero byte.
std::string recordText(const std::string& record, std::size_t at) {
    if (record.size() < configRecordSize) return {};
    std::size_t length = static_cast<std::uint8_t>(record[at]);
    if (length > configTextCapacity) length = configTextCapacity;
    return record.substr(at + 1, length);
}

std::string asFileName(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void checkReportFrame(const std::string& report, bool ansi) {
    const std::string_view opening = ansi ? std::string_view("\x1b[1;30m\r\n\x05", 10) : "\x05";
    CHECK(report.compare(0, opening.size(), opening) == 0);
    CHECK(endsWith(report, "\x05\x10\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    const bool fixedPaths = input.ConsumeBool();
    const bool hasDoorList = input.ConsumeBool();
    const std::size_t doorListSize = input.ConsumeIntegralInRange<std::size_t>(0, 2048);
    // Reads ahead in blocks of this size (0: reads through the text buffer only).
    const std::size_t readAheadSize = input.ConsumeIntegralInRange<std::size_t>(0, 700);
    std::string record = input.ConsumeBytesAsString(configRecordSize);
    std::string doorList = hasDoorList ? input.ConsumeBytesAsString(doorListSize) : std::string();
    std::string log = input.ConsumeRemainingBytesAsString();

    // Mostly the paths of a working site, so that the run gets to the
    // report; the bytes after each text stay as the fuzzer made them.
    if (fixedPaths && record.size() == configRecordSize) {
        putText(record, logDirectoryAt, "");
        putText(record, ansiReportAt, "R.ANS");
        putText(record, plainReportAt, "R.TXT");
    }

    FakePlatform fake;
    fake.readAheadSize = readAheadSize;
    fake.files["TALLY2.CFG"] = record;
    if (hasDoorList) fake.files["DOOR.LST"] = doorList;
    const std::string logName = asFileName(recordText(record, logDirectoryAt) + "CALLERS.LOG");
    // A log name cut short by a zero byte may name an input of its own; the
    // run then reads that file as the log, and the log bytes are not used.
    // Nor may its directories be named like an input.
    std::set<std::string> logDirectories;
    for (std::string dir = directoryOf(logName); !dir.empty(); dir = directoryOf(dir))
        logDirectories.insert(dir);
    bool separateLog = !logName.empty();
    for (const std::string& inputName : {std::string("TALLY2.CFG"), std::string("DOOR.LST")}) {
        separateLog = separateLog && !sameIgnoringCase(logName, inputName);
        for (const std::string& dir : logDirectories)
            separateLog = separateLog && !sameIgnoringCase(dir, inputName);
    }
    if (separateLog) {
        fake.files[logName] = log;
        fake.directories = logDirectories;
    }
    const auto before = fake.files;

    const int exitCode = runTally(fake);

    // Success, or the run-time error line with the exit code as its number.
    const std::string& out = fake.standardOutputText;
    CHECK(exitCode != 255);
    CHECK(fake.consoleClosed);
    if (exitCode == 0) {
        CHECK(!fake.console.empty() && fake.console.back().text == "Done.");
        CHECK(fake.openHandleCount() == 0);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", exitCode);
        std::size_t at = out.rfind(prefix);
        CHECK(at != std::string::npos && out.size() - at == 33);
        CHECK(endsWith(out, ".\r\n"));
    }

    // Inputs are read, never written; no file but the reports is made.
    const std::string plainName = asFileName(recordText(record, plainReportAt));
    const std::string ansiName = asFileName(recordText(record, ansiReportAt));
    for (const auto& [name, data] : before) {
        auto it = fake.files.find(name);
        CHECK(it != fake.files.end() && it->second == data);
    }
    for (const auto& [name, data] : fake.files)
        CHECK(before.count(name) || name == plainName || name == ansiName);

    if (exitCode != 0 || plainName == ansiName) return 0;
    const std::string plain = plainName.empty() ? out : fake.files[plainName];
    const std::string ansi = ansiName.empty() ? out : fake.files[ansiName];
    checkReportFrame(plain, false);
    checkReportFrame(ansi, true);

    // The callers line counts the lines after the first that hold the
    // callers keyword, when the scan read the log that was put in place.
    if (separateLog) {
        std::vector<std::string> lines = logLines(log);
        long long callers = 0;
        for (std::size_t i = 1; i < lines.size(); ++i)
            callers += lines[i].find("CALLER #") != std::string::npos;
        CHECK(shownCount(plain, "NUMBER OF CALLERS  : ") == callers);
    }
    return 0;
}
