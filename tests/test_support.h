// Small builders shared by the tests.
#pragma once

#include "support/child.h"
#include "support/config_record.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace tally::test {

// A fresh directory "site" inside a temporary directory of its own, which
// is removed again with everything in it; the programs' output streams are
// caught beside "site".
inline std::filesystem::path makeTempSite(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::random_device random;
    fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(random()));
    fs::create_directories(dir / "site");
    return dir / "site";
}

inline void removeTempSite(const std::filesystem::path& site) {
    std::filesystem::remove_all(site.parent_path());
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Text with its line ends as LF: console lines end in CR LF on some systems.
inline std::string withLfLineEnds(std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

struct ProgramRun {
    int exitCode;
    std::string out; // standard output, byte for byte
    std::string err; // standard error, line ends as LF
};

// Runs a built program in `dir` through the shell (bounded, see
// support/child.h), its two streams caught in files beside `dir`. `arguments` go to the shell as
// they stand. The command begins with a redirection, not with a quote, which the Windows shell
// would strip, and has the second one last, where that shell also takes it; the directory is
// changed here, as `cd` there does not change drives. `launcher` stands before the program (a time
// limit, say).
inline ProgramRun runProgram(const std::filesystem::path& dir, const std::string& program,
                             const std::string& arguments = "", const std::string& launcher = "") {
    namespace fs = std::filesystem;
    fs::path out = dir.parent_path() / "stdout", err = dir.parent_path() / "stderr";
    std::string command = ">\"" + out.string() + "\" " + launcher + " \"" + program + "\" " +
                          arguments + " 2>\"" + err.string() + "\"";
    fs::path before = fs::current_path();
    fs::current_path(dir);
    int status = shell(command);
    fs::current_path(before);
    return {status, readFile(out), withLfLineEnds(readFile(err))};
}

} // namespace tally::test
