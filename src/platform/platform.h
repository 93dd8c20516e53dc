// The one door to the operating system, in three parts: its files, its
// console and its clock and break. Each layer takes only the part it needs;
// nothing above src/platform includes an operating-system header.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"

#include <memory>
#include <string>

namespace tally {

// What the program is given to run on.
struct Platform {
    Files& files;
    ConsoleDevice& console;
    ClockAndBreak& clock;
};

// The machine's own three parts, made once for the process.
struct System {
    std::unique_ptr<Files> files;
    std::unique_ptr<ConsoleDevice> console;
    std::unique_ptr<ClockAndBreak> clock;

    Platform platform() const { return {*files, *console, *clock}; }
};

// The system of the machine the program was built for.
System systemPlatform(BreakHandling breaks = BreakHandling::Noticed);

// The running program's file, as the system tells it (/proc/self/exe on
// Linux, the module's file on Windows). Where it cannot, the file that
// `invokedAs` (argv[0]) leads to as the shell found it: the name itself when
// it holds a '/', else the first executable of that name on PATH. Empty when
// neither tells; the caller then says that it cannot know.
std::string runningProgramPath(const char* invokedAs);

} // namespace tally
