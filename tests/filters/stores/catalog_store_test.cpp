// Every filter of the pack (and the test table) through all four stores: the
// tables' slot orders, and records that come back as they went out.
#include <random>
#include <vector>

#include "filters/stores/ini_store.h"
#include "filters/stores/memory_store.h"
#include "filters/stores/registry_store.h"
#include "filters/stores/store_order.h"
#include "filters/stores/stream_store.h"
#include "module/class_table.h"
#include "tests/filters/stores/store_fixture.h"

namespace zk::test {
namespace {

struct Filter {
    const FilterDescriptor* descriptor;
    std::unique_ptr<Effect> (*create)();
};

std::vector<Filter> allFilters() {
    std::vector<Filter> filters;
    for (const FilterClass& entry : filterTable())
        filters.push_back({&entry.descriptor, entry.create});
    filters.push_back({&kTileDescriptor, &makeTileEffect});
    return filters;
}

// Puts a random value into every field (switches 0 or 1, others 1 .. 2000), so the
// effect holds what the interface can leave behind.
void putRandom(Effect& effect, std::mt19937& random) {
    for (int f = 0; f < effect.descriptor().fieldCount(); ++f) {
        const bool isBool = effect.descriptor().settings[f].type == SettingType::Bool;
        effect.put(f, isBool ? static_cast<int32_t>(random() % 2)
                             : static_cast<int32_t>(1 + random() % 2000));
    }
}

class CatalogStoreTest : public StoreTest {};

TEST_F(CatalogStoreTest, EveryTableOrdersEachStoreAsAPermutation) {
    for (const Filter& filter : allFilters())
        for (SettingsStore store : {SettingsStore::Registry, SettingsStore::Ini,
                                    SettingsStore::Memory, SettingsStore::Stream})
            EXPECT_NO_THROW(storeOrder(*filter.descriptor, store)) << filter.descriptor->hostName;
}

TEST_F(CatalogStoreTest, DefaultExportListsEveryKeyInIniOrder) {
    for (const Filter& filter : allFilters()) {
        const auto effect = filter.create();
        std::filesystem::remove(iniFile());
        ASSERT_EQ(exportToIni(*effect, iniFile()), S_OK);
        std::string expected = "[";
        expected.append(filter.descriptor->displayName).append("]\r\n");
        for (int f : storeOrder(*filter.descriptor, SettingsStore::Ini)) {
            const SettingDef& def = filter.descriptor->settings[f];
            expected.append(def.iniKey)
                .append("=")
                .append(std::to_string(def.defaultValue))
                .append("\r\n");
        }
        EXPECT_EQ(readFile(iniFile()), expected);
    }
}

TEST_F(CatalogStoreTest, RecordsComeBackAsTheyWentOut) {
    std::mt19937 random(2024);
    for (const Filter& filter : allFilters()) {
        SCOPED_TRACE(std::string(filter.descriptor->hostName));
        for (int round = 0; round < 20; ++round) {
            const auto source = filter.create();
            putRandom(*source, random);

            // Memory and INI go through the puts, edge by edge: into a filter
            // whose area already spans the frame, every edge lands as it was.
            for (int store = 0; store < 2; ++store) {
                const auto target = filter.create();
                target->put(target->descriptor().findProperty("Right"), target->frameWidth());
                target->put(target->descriptor().findProperty("Bottom"), target->frameHeight());
                if (store == 0) {
                    std::vector<uint8_t> record(filter.descriptor->recordBytes());
                    ASSERT_EQ(writeToMemory(*source, record.data(), nullptr), S_OK);
                    ASSERT_EQ(loadFromMemory(*target, record.data()), S_OK);
                } else {
                    ASSERT_EQ(exportToIni(*source, iniFile()), S_OK);
                    ASSERT_EQ(importFromIni(*target, iniFile()), S_OK);
                }
                expectSameSettings(*source, *target);
            }

            const auto loaded = filter.create();
            ASSERT_EQ(commitToRegistry(*source), win::ERROR_SUCCESS);
            loadFromRegistry(*loaded);
            expectSameSettings(*source, *loaded);

            // The stream stores unchecked, so any values at all come back.
            for (int f = 0; f < source->descriptor().fieldCount(); ++f)
                source->store(f, static_cast<int32_t>(random()));
            MemoryByteStream stream;
            ASSERT_EQ(saveToStream(*source, stream), S_OK);
            EXPECT_EQ(stream.bytes().size(), streamSizeMax(*filter.descriptor));
            stream.rewind();
            ASSERT_EQ(loadFromStream(*loaded, stream), S_OK);
            expectSameSettings(*source, *loaded);
        }
    }
}

}  // namespace
}  // namespace zk::test
