// The command's parsing of option values: settings, areas, sizes, counts and
// property values for every filter either parse or fail with a usage error.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/errors.h"
#include "hosts/common/property_value.h"
#include "module/class_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::fuzz::Input input(data, size);
    const uint8_t which = input.take<uint8_t>();
    const std::string text = input.takeUntil('\n');
    const std::string second = input.takeUntil('\n');
    try {
        switch (which % 5) {
            case 0: {
                const zk::cli::PropertyStep step = zk::cli::parseSetting(text);
                if (step.property.empty()) zk::fuzz::fail("a setting without a property");
                break;
            }
            case 1:
                if (zk::cli::parseArea(text).size() != 5) zk::fuzz::fail("an area of other puts");
                break;
            case 2: {
                const auto [w, h] = zk::cli::parseSize(text);
                if (w <= 0 || h <= 0) zk::fuzz::fail("a size that is not positive");
                break;
            }
            case 3:
                if (zk::cli::parseCount("--frames", text) < 1) zk::fuzz::fail("a count below 1");
                break;
            default: {
                const auto table = zk::filterTable();
                const zk::FilterDescriptor& d = table[(which / 5) % table.size()].descriptor;
                const zk::host::PropertyValue v = zk::host::parsePropertyValue(d, text, second);
                if (!v.setting) zk::fuzz::fail("a property value without its setting");
                break;
            }
        }
    } catch (const zk::cli::UsageError& e) {
        // The one answer to bad text; any other exception is a fault.
        if (std::string(e.what()).empty()) zk::fuzz::fail("a usage error without a message");
    }
    return 0;
}
