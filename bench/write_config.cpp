// write_config: writes a TALLY2.CFG for the benchmark when the setup program
// is not at hand. It takes the setup program's options, so the benchmark
// calls either one the same way, and it writes the record through the
// program's own settings code, so the layout has one definition.
//
//   write_config --file X --log-dir DIR/ --ansi-report A --plain-report P --show all
#include "settings/config.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool setText(tally::ConfigText& field, const std::string& value) {
    if (value.size() > tally::configTextCapacity) return false;
    field.length = static_cast<std::uint8_t>(value.size());
    std::memcpy(field.text, value.data(), value.size());
    return true;
}

int usage() {
    std::fputs("usage: write_config --file X --log-dir DIR/ --ansi-report A --plain-report P"
               " --show all\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string file, logDir, ansi, plain, show;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--file")
            file = value;
        else if (option == "--log-dir")
            logDir = value;
        else if (option == "--ansi-report")
            ansi = value;
        else if (option == "--plain-report")
            plain = value;
        else if (option == "--show")
            show = value;
        else
            return usage();
    }
    if (argc % 2 == 0 || file.empty() || show != "all") return usage();

    tally::ReportConfig config;
    if (!setText(config.logDirectory, logDir) || !setText(config.ansiReportPath, ansi) ||
        !setText(config.plainReportPath, plain)) {
        std::fputs("write_config: a path is longer than 60 characters\n", stderr);
        return 2;
    }
    config.switches.fill(1);
    std::uint8_t bytes[tally::configRecordSize];
    tally::encodeConfig(config, bytes);

    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(bytes, 1, sizeof bytes, out) != sizeof bytes || std::fclose(out) != 0) {
        std::perror(("write_config: " + file).c_str());
        return 1;
    }
    return 0;
}
