/*
 * Chooses one seed for the whole process, from the environment or at random, and prints it.
 */
#include "tests/support/kernel_variants.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace zk::test {

uint32_t equalitySeed() {
    static const uint32_t seed = [] {
        uint32_t s = 0;
        const char* text = std::getenv("ZKEFX_TEST_SEED");
        // Text that does not start with a number, or overflows 32 bits, counts as unset.
        if (!text || std::from_chars(text, text + std::strlen(text), s).ec != std::errc{})
            s = std::random_device{}();
        std::printf("equality tests: ZKEFX_TEST_SEED=%u\n", s);
        return s;
    }();
    return seed;
}

}  // namespace zk::test
