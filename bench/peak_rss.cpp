// peak_rss: runs a command and writes its peak resident memory in KiB, for
// machines without a time program that can report it.
//
//   peak_rss -o <file> <command> [arguments...]
//
// The exit code is the command's.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
        std::fputs("usage: peak_rss -o <file> <command> [arguments...]\n", stderr);
        return 2;
    }
    pid_t child = fork();
    if (child < 0) {
        std::perror("peak_rss: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::fprintf(stderr, "peak_rss: %s: %s\n", argv[3], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("peak_rss: wait4");
            return 2;
        }
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "peak_rss: %s: %s\n", argv[2], std::strerror(errno));
        return 2;
    }
    // Linux counts ru_maxrss in KiB.
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
