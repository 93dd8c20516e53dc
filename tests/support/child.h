// The one way the tests start other programs. What they start may be a
// faulty build: each program is started with a bound on the size of every
// file it writes (its caught output among them), which whatever it starts
// inherits, so a program that writes for ever fails its test instead of
// filling the disk.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tally::test {

#ifndef _WIN32
// In a child just forked: no file that it or what it starts writes grows
// past the tests' bound (a write past it fails, or the limit's signal ends
// the writer). Only calls that are safe between fork and exec.
inline void boundWrites() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const auto bound = static_cast<rlim_t>(TALLY_TEST_FILE_LIMIT);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bound) limit.rlim_max = bound;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
}
#endif

// Runs `command` through the shell: its exit code, or 128 + the signal
// that ended it. (A Windows build's tests run in a wine process that is
// itself bounded, see tests/CMakeLists.txt, and so is what it starts.)
inline int shell(const std::string& command) {
#ifdef _WIN32
    // Under load wine now and then loses a new process before it has begun
    // (error 1359, an internal error): the shell itself, or the program it
    // starts, which the shell then reports as a command it cannot find
    // (status 9009). Nothing of the program ran, so the command is run
    // again, at most twice, and told; a program that is truly missing fails
    // each time.
    for (int attempt = 1;; ++attempt) {
        const int status = std::system(command.c_str());
        const bool lost = (status == -1 && _doserrno == 1359) || status == 9009;
        if (!lost || attempt == 3) return status;
        std::printf("[          ] the command did not start (status %d); run again\n", status);
    }
#else
    const char* text = command.c_str();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        boundWrites();
        ::execl("/bin/sh", "sh", "-c", text, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

} // namespace tally::test
