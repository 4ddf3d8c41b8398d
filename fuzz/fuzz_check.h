// What a fuzz target does when a property fails: say which, and abort so
// that libFuzzer keeps the input that broke it.
#ifndef ZELKIN_FUZZ_CHECK_H
#define ZELKIN_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                        \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                                \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

#endif
