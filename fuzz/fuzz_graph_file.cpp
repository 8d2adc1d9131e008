// Graph files: any file is rebuilt or refused with a message, and a rebuilt
// chain saves to a file that rebuilds the same chain.
#include <cstdint>
#include <string>

#include "filters/transform/effect_filter.h"
#include "fuzz/fuzz_filters.h"
#include "fuzz/fuzz_support.h"
#include "hosts/common/graph_file.h"
#include "module/class_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::fuzz::makeFilter(0);  // isolates the registry before any filter is made
    const std::string& file = zk::fuzz::scratchFile("chain.zkg");
    zk::fuzz::writeScratch(file, data, size);
    // The filters are made in this process, from the class table.
    const auto make = [](const CLSID& id, HRESULT* hr) {
        return zk::EffectFilter::Create(*zk::findFilter(id), hr);
    };
    zk::LoadedGraph loaded = zk::loadGraphFile(file, make, false);
    if (!loaded) {
        if (loaded.error.empty() || !loaded.filters.empty())
            zk::fuzz::fail("a refused file without a message, or with filters");
        return 0;
    }
    const std::string& copy = zk::fuzz::scratchFile("copy.zkg");
    std::string error;
    if (FAILED(zk::saveGraphFile(copy, loaded.filters, error)))
        zk::fuzz::fail("a chain did not save");
    zk::LoadedGraph again = zk::loadGraphFile(copy, make, false);
    if (!again || again.filters.size() != loaded.filters.size())
        zk::fuzz::fail("a saved chain does not rebuild");
    std::string second;
    const std::string& copy2 = zk::fuzz::scratchFile("copy2.zkg");
    if (FAILED(zk::saveGraphFile(copy2, again.filters, second))) zk::fuzz::fail("no second save");
    if (zk::fuzz::readScratch(copy) != zk::fuzz::readScratch(copy2))
        zk::fuzz::fail("a rebuilt chain saves differently");
    return 0;
}
