// The POSIX console on a real terminal: whether the progress lines carry
// colour sequences.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tally;

namespace {

// What a new system platform writes for one bright white console line while
// standard error is a terminal and NO_COLOR is as given (nullptr: unset).
std::string consoleLineOnTerminal(const char* noColor) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
    int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    int savedError = ::dup(STDERR_FILENO);
    if (terminal < 0 || savedError < 0) return "no terminal";

    const char* before = std::getenv("NO_COLOR");
    std::string kept = before ? before : "";
    if (noColor)
        ::setenv("NO_COLOR", noColor, 1);
    else
        ::unsetenv("NO_COLOR");
    ::dup2(terminal, STDERR_FILENO);
    {
        System system = systemPlatform();
        system.console->consoleLine("Done.", ConsoleAttr{15, 0, false});
        system.console->consoleClose();
    }
    ::dup2(savedError, STDERR_FILENO);
    if (before)
        ::setenv("NO_COLOR", kept.c_str(), 1);
    else
        ::unsetenv("NO_COLOR");

    std::string shown;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    ::close(savedError);
    ::close(master);
    return shown;
}

// Only a NO_COLOR that holds something turns the colour off; set but empty,
// it is as if it were not set.
TEST(PosixConsole, NoColorOnlyWhenNotEmpty) {
    struct Case {
        const char* noColor;
        bool coloured;
    } cases[] = {{nullptr, true}, {"", true}, {"1", false}, {"0", false}};
    for (const auto& c : cases) {
        std::string shown = consoleLineOnTerminal(c.noColor);
        const char* what = c.noColor ? c.noColor : "(unset)";
        if (shown == "no terminal") GTEST_SKIP() << "no pseudo-terminal here";
        EXPECT_NE(shown.find("Done."), std::string::npos) << what << ": " << shown;
        EXPECT_EQ(shown.find('\x1b') != std::string::npos, c.coloured) << what << ": " << shown;
    }
}

// Leaves bytes that are not zero where the next call's locals will lie, so
// that a mask set up without being emptied first shows.
[[gnu::noinline]] void fillStackWithGarbage() {
    volatile unsigned char garbage[4096];
    for (auto& byte : garbage)
        byte = 0xA5;
}

std::vector<int> blockedSignals() {
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    std::vector<int> blocked;
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&mask, s) == 1) blocked.push_back(s);
    return blocked;
}

// While the setup program replaces its file, the keys that end it (HUP, INT,
// TERM) are blocked besides what the process inherited, and after it the
// inherited mask is back as it was, the keys among it included.
TEST(PosixBreak, HoldAddsTheKeysToTheInheritedMaskAndPutsItBack) {
    sigset_t original;
    ::sigprocmask(SIG_SETMASK, nullptr, &original);
    for (bool intInherited : {false, true}) {
        sigset_t inherited;
        sigemptyset(&inherited);
        sigaddset(&inherited, SIGUSR1);
        if (intInherited) sigaddset(&inherited, SIGINT);
        ::sigprocmask(SIG_SETMASK, &inherited, nullptr);
        const std::vector<int> before = blockedSignals();
        std::vector<int> held = before;
        for (int key : {SIGHUP, SIGINT, SIGTERM})
            if (std::find(held.begin(), held.end(), key) == held.end()) held.push_back(key);
        std::sort(held.begin(), held.end());
        {
            System system = systemPlatform(BreakHandling::SystemDefault);
            fillStackWithGarbage();
            system.clock->holdBreak(true);
            EXPECT_EQ(blockedSignals(), held) << intInherited;
            fillStackWithGarbage();
            system.clock->holdBreak(false);
            EXPECT_EQ(blockedSignals(), before) << intInherited;
        }
    }
    ::sigprocmask(SIG_SETMASK, &original, nullptr);
}

} // namespace
