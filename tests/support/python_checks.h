// The checks that Debian's tools make on what the program writes: the JSON
// counts against their published schema (python3-jsonschema), and a web page
// as headless Chromium shows it. Both run as children whose files are
// bounded in size and lie in the test's own directory.
#pragma once

#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally::test {

// Whether python3 and Chromium of the build machine can be started: not
// from a Windows build under wine, whose shell has neither.
inline bool hostToolsRun() {
#ifdef _WIN32
    return false;
#else
    return std::filesystem::exists("/usr/bin/chromium");
#endif
}

struct CheckRun {
    int exitCode;
    std::string out; // the problems it found, or why it could not run
};

// Runs tests/support/`script` with python3 in `work`, which it may write.
inline CheckRun runSupportScript(const std::filesystem::path& work, const std::string& script,
                                 const std::vector<std::string>& args) {
    auto quoted = [](const std::string& text) {
        std::string q = "'";
        for (char c : text)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    // 40000 blocks of 512 bytes at most per file: a screenshot, a profile.
    std::string command =
        "cd " + quoted(work.string()) +
        " && PYTHONDONTWRITEBYTECODE=1 sh -c 'ulimit -f 40000 && exec python3 \"$@\"' check " +
        quoted(std::string(TALLY_TEST_SUPPORT) + "/" + script);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    const std::filesystem::path out = work / (script + ".out");
    command += " >" + quoted(out.string()) + " 2>&1";
    int status = std::system(command.c_str());
#ifdef WEXITSTATUS
    status = WEXITSTATUS(status);
#endif
    return {status, readFile(out)};
}

// Empty when `file` holds one JSON object that docs/counts.schema.json
// allows; what is wrong otherwise.
inline std::string countsSchemaProblems(const std::filesystem::path& file) {
    const std::filesystem::path work = file.parent_path();
    CheckRun run =
        runSupportScript(work, "validate_counts.py",
                         {std::string(TALLY_DOCS) + "/counts.schema.json", file.string()});
    return run.exitCode == 0 ? std::string()
                             : "exit " + std::to_string(run.exitCode) + ": " + run.out;
}

} // namespace tally::test
