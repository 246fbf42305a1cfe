// What every harness of the core's readers shares: a failed expectation ends the run (libFuzzer
// then keeps the input that broke it), and the UTF-8 check of names read from files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/core/util/text_utils.h"

#define FUZZ_EXPECT(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                       \
        }                                                                                       \
    } while (false)

namespace pexora::core::fuzz {

inline bool IsValidUtf8(std::string_view text) { return ValidUtf8(text) == text; }

} // namespace pexora::core::fuzz
