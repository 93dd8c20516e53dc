// A check that stops the fuzzer with the failing condition, in any build.
#pragma once

#include <cstdio>
#include <cstdlib>

// Evaluates the condition once and, when it is false, prints its place and text to stderr and
// aborts, whether or not NDEBUG is defined. The do-while makes it one statement, so it can stand
// unbraced before an else.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
