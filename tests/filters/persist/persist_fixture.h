#pragma once
// What the persistence tests share: a filter object of a catalog effect with its
// interfaces, every filter of the pack, random settings, and a directory for
// files (each test also has a user registry hive of its own, see
// registry_sandbox.cpp).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filters/automation/interfaces.h"
#include "filters/persist/persist_stream.h"
#include "filters/transform/effect_filter.h"
#include "module/class_table.h"
#include "platform/com/bstr.h"
#include "tests/platform/win/temp_dir.h"

namespace zk::test {

struct FilterObject {
    ComPtr<IBaseFilter> filter;
    EffectFilter* object = nullptr;
    ComPtr<IZKMCommon> common;
    ComPtr<IPersistStream> persist;

    Effect& effect() const { return object->effect(); }
    const FilterDescriptor& descriptor() const { return object->effect().descriptor(); }
    int field(std::string_view property) const { return descriptor().findProperty(property); }
};

inline FilterObject makeFilter(const FilterClass& entry) {
    FilterObject f;
    HRESULT hr = S_OK;
    f.filter = EffectFilter::Create(entry, &hr);
    EXPECT_EQ(hr, S_OK) << entry.descriptor.hostName;
    if (!f.filter) return f;
    f.object = static_cast<EffectFilter*>(f.filter.get());
    EXPECT_EQ(f.filter->QueryInterface(IID_IZKMCommon, f.common.putVoid()), S_OK);
    EXPECT_EQ(f.filter->QueryInterface(IID_IPersistStream, f.persist.putVoid()), S_OK);
    return f;
}

inline const FilterClass& entryNamed(std::string_view hostName) {
    const FilterClass* entry = findFilter(hostName);
    if (!entry) throw std::logic_error("no such effect in the catalog");
    return *entry;
}

// Every field of both, with the field's name in the message.
inline void expectSameSettings(const Effect& expected, const Effect& actual) {
    for (int f = 0; f < expected.descriptor().fieldCount(); ++f)
        EXPECT_EQ(actual.get(f), expected.get(f)) << expected.descriptor().settings[f].property;
}

inline std::vector<int32_t> settingsOf(const Effect& effect) {
    std::vector<int32_t> values;
    for (int f = 0; f < effect.descriptor().fieldCount(); ++f) values.push_back(effect.get(f));
    return values;
}

// Puts a random value into every field (switches 0 or 1, others 1 .. 2000).
inline void putRandom(Effect& effect, std::mt19937& random) {
    for (int f = 0; f < effect.descriptor().fieldCount(); ++f) {
        const bool isBool = effect.descriptor().settings[f].type == SettingType::Bool;
        effect.put(f, isBool ? static_cast<int32_t>(random() % 2)
                             : static_cast<int32_t>(1 + random() % 2000));
    }
}

// Stores any 32-bit value in every field, as only a stream load can.
inline void storeRandom(Effect& effect, std::mt19937& random) {
    for (int f = 0; f < effect.descriptor().fieldCount(); ++f)
        effect.store(f, static_cast<int32_t>(random()));
}

// The effect area spans the whole unconnected frame, so edge puts land as given.
inline void openArea(Effect& effect) {
    const FilterDescriptor& d = effect.descriptor();
    effect.put(d.findProperty("Right"), effect.frameWidth());
    effect.put(d.findProperty("Bottom"), effect.frameHeight());
}

class PersistTest : public ::testing::Test {
  protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    TempDir dir_;
};

}  // namespace zk::test
