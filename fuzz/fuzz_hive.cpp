// The hive's text form: whatever parses writes back to a text that parses to
// the same hive (the same text once more), in time linear in the input.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/win/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zk::win::Hive;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zk::win::HiveParseError error;
    const auto hive = Hive::parse(text, &error);
    if (!hive) {
        if (error.line == 0 || error.reason.empty()) zk::fuzz::fail("a refusal without its line");
        return 0;
    }
    const std::string written = hive->serialize();
    const auto again = Hive::parse(written);
    if (!again) zk::fuzz::fail("the written hive does not parse");
    if (again->serialize() != written) zk::fuzz::fail("the written hive reads back differently");
    return 0;
}
