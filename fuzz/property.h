// The check of a fuzz target: a property that must hold for every input. A broken one aborts,
// so libFuzzer keeps the input that broke it as a reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>

#define REQUIRE(condition)                                                                        \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
