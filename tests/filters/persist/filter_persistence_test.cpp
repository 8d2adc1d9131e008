// The settings stores through the real filter objects of the pack: the common
// interface's store members, IPersistStream, and the registry at creation and
// destruction.
#include <cstring>

#include "effects/glasstile/glasstile_settings.h"
#include "filters/persist/memory_stream.h"
#include "filters/stores/store_order.h"
#include "platform/win/private_profile.h"
#include "platform/win/registry.h"
#include "resources/identifiers.h"
#include "tests/filters/persist/persist_fixture.h"

namespace zk::test {
namespace {

using com::Bstr;

// The buffer must have the full recordBytes() before the call, because WriteToMemory is given no
// length. The size pointer may be null when there is a buffer.
std::vector<uint8_t> recordOf(const FilterObject& f) {
    std::vector<uint8_t> record(f.descriptor().recordBytes());
    EXPECT_EQ(f.common->WriteToMemory(record.data(), nullptr), S_OK);
    return record;
}

// Writes the value as four bytes, lowest first: 40 in slot 7 sets bytes 28 to 31 to 40, 0, 0, 0.
// The cast to unsigned keeps the shifts well defined for negative values. The record must already
// reach past the slot.
void setSlot(std::vector<uint8_t>& record, int slot, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[4 * slot + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Passes 1 to Save, which also clears the filter's dirty flag.
std::vector<uint8_t> savedStream(const FilterObject& f) {
    ComPtr<MemoryStream> stream(new MemoryStream);
    EXPECT_EQ(f.persist->Save(stream.get(), 1), S_OK);
    return stream->bytes();
}

// Returns the result instead of checking it, so that tests can also feed in streams that must be
// refused.
HRESULT loadStream(const FilterObject& f, std::vector<uint8_t> bytes) {
    ComPtr<MemoryStream> stream(new MemoryStream(std::move(bytes)));
    return f.persist->Load(stream.get());
}

TEST_F(PersistTest, DefaultExportIsTheTablesIniTextInOrder) {
    for (const FilterClass& entry : filterTable()) {
        SCOPED_TRACE(std::string(entry.descriptor.hostName));
        const FilterObject f = makeFilter(entry);
        const std::string path = file(std::string(entry.descriptor.hostName) + ".ini");
        ASSERT_EQ(f.common->ExportSettings(Bstr(path).get()), S_OK);
        std::string expected = "[";
        expected.append(entry.descriptor.displayName).append("]\r\n");
        // The order of the keys comes from storeOrder for the INI store, not from the order of the
        // settings table. Comparing the whole text also catches extra lines, missing keys and
        // wrong line ends.
        for (int field : storeOrder(entry.descriptor, SettingsStore::Ini)) {
            const SettingDef& def = entry.descriptor.settings[field];
            expected.append(def.iniKey)
                .append("=")
                .append(std::to_string(def.defaultValue))
                .append("\r\n");
        }
        EXPECT_EQ(readFile(path), expected);
    }
}

TEST_F(PersistTest, MemoryAndStreamRecordsRoundTripEveryField) {
    std::mt19937 random(77);
    for (const FilterClass& entry : filterTable()) {
        SCOPED_TRACE(std::string(entry.descriptor.hostName));
        const int32_t bytes = entry.descriptor.recordBytes();
        for (int round = 0; round < 10; ++round) {
            const FilterObject source = makeFilter(entry);
            const FilterObject target = makeFilter(entry);
            putRandom(source.effect(), random);
            // LoadFromMemory puts the edges one at a time, each clamped against the others. With
            // the default Right of 1, Left would be cut to 0 before the new Right arrives, and the
            // round trip would fail.
            openArea(target.effect());

            LONG size = 0;
            // A null buffer turns the call into a size query.
            ASSERT_EQ(source.common->WriteToMemory(nullptr, &size), S_OK);
            EXPECT_EQ(size, bytes);
            std::vector<uint8_t> record = recordOf(source);
            ASSERT_EQ(target.common->LoadFromMemory(record.data()), S_OK);
            expectSameSettings(source.effect(), target.effect());

            // The stream stores unchecked: any value at all comes back.
            storeRandom(source.effect(), random);
            const std::vector<uint8_t> stream = savedStream(source);
            ULARGE_INTEGER max{};
            ASSERT_EQ(source.persist->GetSizeMax(&max), S_OK);
            // The stream holds a version text of 12 UTF-16 units, 24 bytes, followed by the same
            // number of bytes as the memory record.
            EXPECT_EQ(max.QuadPart, 24u + bytes);
            EXPECT_EQ(max.u.HighPart, 0u);
            ASSERT_EQ(stream.size(), max.QuadPart);
            // Eleven digits and a space. The comparison covers 24 bytes and so leaves out the
            // terminating zero, which the stream doesn't contain.
            const char16_t version[] = u"00000000000 ";
            EXPECT_EQ(std::memcmp(stream.data(), version, 24), 0);
            ASSERT_EQ(loadStream(target, stream), S_OK);
            expectSameSettings(source.effect(), target.effect());
        }
    }
}

TEST_F(PersistTest, GlassTileKeepsTheHeightBeforeTheWidthExceptInTheRegistry) {
    const FilterObject f = makeFilter(entryNamed("glasstile"));
    // Nine slots of four bytes. The last three are tile height, tile width and refraction, which
    // the values 30, 40 and 5 tell apart.
    std::vector<uint8_t> record(36);
    const int32_t memory[] = {9, 0, 0, 0, 1, 1, 30, 40, 5};
    for (int slot = 0; slot < 9; ++slot) setSlot(record, slot, memory[slot]);
    ASSERT_EQ(f.common->LoadFromMemory(record.data()), S_OK);
    EXPECT_EQ(f.effect().get(kGlassTileEnabled), 1);
    EXPECT_EQ(f.effect().get(kGlassTileTileHeight), 30);
    EXPECT_EQ(f.effect().get(kGlassTileTileWidth), 40);
    EXPECT_EQ(f.effect().get(kGlassTileRefraction), 5);

    // A width of 0: the memory record puts it (raised to 2), the stream stores it.
    setSlot(record, 7, 0);
    ASSERT_EQ(f.common->LoadFromMemory(record.data()), S_OK);
    EXPECT_EQ(f.effect().get(kGlassTileTileWidth), 2);
    std::vector<uint8_t> stream(24);
    std::memcpy(stream.data(), u"00000000000 ", 24);
    // Puts the version text in front of the same record, so both loads see identical settings and
    // differ only in how they take them over.
    stream.insert(stream.end(), record.begin(), record.end());
    ASSERT_EQ(loadStream(f, stream), S_OK);
    EXPECT_EQ(f.effect().get(kGlassTileTileWidth), 0);
    EXPECT_EQ(f.effect().get(kGlassTileTileHeight), 30);
    f.effect().store(kGlassTileTileWidth, 41);
    const std::vector<uint8_t> saved = savedStream(f);
    // Skips the version text and six slots, 24 + 24 = 48 bytes. The remaining 12 bytes are height
    // 30, width 41 and refraction 5, lowest byte first.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 24 + 6 * 4, saved.end()),
              (std::vector<uint8_t>{30, 0, 0, 0, 41, 0, 0, 0, 5, 0, 0, 0}));

    ASSERT_EQ(f.common->CommitSettings(), S_OK);
    // The committed hive is read as text, so the positions of the quoted names show which value
    // comes first.
    const std::string hive = readFile(win::hiveFile(win::RegistryRoot::CurrentUser));
    const auto width = hive.find("\"Tile Width\"");
    ASSERT_NE(width, std::string::npos);
    EXPECT_LT(width, hive.find("\"Tile Height\""));
}

// Edges are put one by one through the effect-area clamp, so their order counts:
// Left and Top meet the default Right and Bottom of 1 and become 0.
TEST_F(PersistTest, EdgesArePutInOrderThroughMemoryAndIni) {
    const std::pair<const char*, int32_t> edges[] = {
        {"Left", 10}, {"Top", 10}, {"Right", 50}, {"Bottom", 50}};
    for (const FilterClass& entry : filterTable()) {
        SCOPED_TRACE(std::string(entry.descriptor.hostName));
        const FilterObject source = makeFilter(entry);
        // Starts from complete default data, here and in the exported file, and overwrites only
        // the four edges, so nothing but their order affects the result.
        std::vector<uint8_t> record = recordOf(source);
        const std::string ini = file("edges.ini");
        ASSERT_EQ(source.common->ExportSettings(Bstr(ini).get()), S_OK);
        const std::string section(entry.descriptor.displayName);
        for (const auto& [name, value] : edges) {
            // The slot is looked up in each filter's table, because the edges need not sit at the
            // same place in every record.
            setSlot(record, entry.descriptor.settings[source.field(name)].memorySlot, value);
            ASSERT_TRUE(win::writePrivateProfileString(section.c_str(), name,
                                                       std::to_string(value).c_str(), ini.c_str()));
        }
        const FilterObject byMemory = makeFilter(entry);
        const FilterObject byIni = makeFilter(entry);
        ASSERT_EQ(byMemory.common->LoadFromMemory(record.data()), S_OK);
        ASSERT_EQ(byIni.common->ImportSettings(Bstr(ini).get()), S_OK);
        // Left 10 is cut to 0 while Right is still 1. Right then becomes 50, but Left is not put
        // again, so the 10 is lost. The same happens to Top and Bottom.
        for (const FilterObject* f : {&byMemory, &byIni})
            EXPECT_EQ(f->effect().effectArea(), (EffectArea{0, 0, 50, 50}));
    }
}

TEST_F(PersistTest, StoreMembersCheckNullPointersAndTakeUtf8FileNames) {
    const FilterObject f = makeFilter(entryNamed("maze"));
    LONG size = 7;
    EXPECT_EQ(f.common->WriteToMemory(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(f.common->LoadFromMemory(nullptr), E_POINTER);
    std::vector<uint8_t> record(f.descriptor().recordBytes(), 0xEE);
    EXPECT_EQ(f.common->WriteToMemory(record.data(), &size), S_OK);
    EXPECT_EQ(size, 7) << "a write leaves the size alone";

    // A name outside ASCII reaches the file system as UTF-8.
    std::filesystem::create_directory(dir_.path() / "réglages");
    const std::string path = file("réglages/überall.ini");
    f.effect().put(f.field("Divisions"), 12);
    ASSERT_EQ(f.common->ExportSettings(Bstr(path).get()), S_OK);
    EXPECT_NE(readFile(path).find("Divisions=12\r\n"), std::string::npos);
    // Made while f is alive and has committed nothing, so the 12 read below can only have come
    // through the file.
    const FilterObject other = makeFilter(entryNamed("maze"));
    ASSERT_EQ(other.common->ImportSettings(Bstr(path).get()), S_OK);
    EXPECT_EQ(other.effect().get(other.field("Divisions")), 12);

    // An export that cannot write, and an import that meets an empty value.
    EXPECT_EQ(f.common->ExportSettings(Bstr(file("missing/dir.ini")).get()), E_FAIL);
    ASSERT_TRUE(win::writePrivateProfileString("NELM Video EFX Maze Filter", "Divisions", "",
                                               path.c_str()));
    EXPECT_EQ(other.common->ImportSettings(Bstr(path).get()), E_FAIL);
}

TEST_F(PersistTest, CutStreamsAndBadVersionTextsChangeNothing) {
    std::mt19937 random(5);
    for (const FilterClass& entry : filterTable()) {
        SCOPED_TRACE(std::string(entry.descriptor.hostName));
        const FilterObject source = makeFilter(entry);
        const FilterObject target = makeFilter(entry);
        storeRandom(source.effect(), random);
        storeRandom(target.effect(), random);
        // Taken after random values were stored in both filters, so even a partly applied load
        // would show up as a difference.
        const std::vector<int32_t> before = settingsOf(target.effect());
        const std::vector<uint8_t> full = savedStream(source);

        // The lengths stop at different places: no data at all, inside the version text, right
        // after it, and one byte short of the last setting. A load therefore has to read
        // everything before it stores anything.
        for (size_t length : {size_t{0}, size_t{10}, size_t{24}, full.size() - 1}) {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + length);
            EXPECT_TRUE(FAILED(loadStream(target, cut))) << length << " bytes";
            EXPECT_EQ(settingsOf(target.effect()), before) << length << " bytes";
        }
        std::vector<uint8_t> bad = full;
        // Each character takes two bytes, so the twelfth one, the space, starts at byte 22.
        bad[22] = 'x';  // the space after the digits
        EXPECT_EQ(loadStream(target, bad), VFW_E_INVALID_FILE_FORMAT);
        EXPECT_EQ(settingsOf(target.effect()), before);
    }
}

// A stream that refuses every write.
class FullStream : public MemoryStream {
  public:
    // Reports 0 bytes written along with the error, so that the failure is visible to callers that
    // look at either.
    HRESULT Write(const void*, ULONG, ULONG* written) override {
        if (written) *written = 0;
        return STG_E_MEDIUMFULL;
    }
};

TEST_F(PersistTest, OnlySaveChangesTheDirtyFlag) {
    const FilterObject f = makeFilter(entryNamed("lens"));
    EXPECT_EQ(f.persist->IsDirty(), S_FALSE) << "clear when made";
    // Both copies are taken before the flag is tested. The save in savedStream passes 1, so the
    // flag is still clear afterwards.
    std::vector<uint8_t> record = recordOf(f);
    const std::vector<uint8_t> stream = savedStream(f);
    // Setting changes and loads of every kind leave the flag as it is, clear or set.
    const auto changeEverything = [&] {
        f.effect().put(f.field("Enabled"), 0);
        ASSERT_EQ(f.common->LoadFromMemory(record.data()), S_OK);
        ASSERT_EQ(loadStream(f, stream), S_OK);
        ASSERT_EQ(f.common->LoadSettings(), S_OK);
    };
    changeEverything();
    EXPECT_EQ(f.persist->IsDirty(), S_FALSE);

    ComPtr<MemoryStream> target(new MemoryStream);
    // With 0 as the second argument the save leaves the filter dirty, even though the flag was
    // clear before. This gives the test its way to set the flag.
    ASSERT_EQ(f.persist->Save(target.get(), 0), S_OK);
    EXPECT_EQ(f.persist->IsDirty(), S_OK);
    changeEverything();
    EXPECT_EQ(f.persist->IsDirty(), S_OK);
    ComPtr<FullStream> full(new FullStream);
    // The stream's own error code must come back from Save unchanged, and the flag must not be
    // cleared although 1 was passed.
    EXPECT_EQ(f.persist->Save(full.get(), 1), STG_E_MEDIUMFULL);
    EXPECT_EQ(f.persist->IsDirty(), S_OK) << "a failed save keeps the flag";
    ASSERT_EQ(f.persist->Save(target.get(), 1), S_OK);
    EXPECT_EQ(f.persist->IsDirty(), S_FALSE);

    EXPECT_EQ(f.persist->Save(nullptr, 1), E_POINTER);
    EXPECT_EQ(f.persist->Load(nullptr), E_POINTER);
    EXPECT_EQ(f.persist->GetSizeMax(nullptr), E_POINTER);
    EXPECT_EQ(f.persist->GetClassID(nullptr), E_POINTER);
}

TEST_F(PersistTest, StreamInterfaceBelongsToTheFilterAndGivesItsClass) {
    for (const FilterClass& entry : filterTable()) {
        const FilterObject f = makeFilter(entry);
        const CLSID expected = res::findFilterClass(entry.descriptor.coclassName)->filter;
        CLSID id{};
        ASSERT_EQ(f.persist->GetClassID(&id), S_OK);
        EXPECT_EQ(id, expected) << entry.descriptor.hostName;
        ComPtr<IPersist> persist;
        ASSERT_EQ(f.filter->QueryInterface(IID_IPersist, persist.putVoid()), S_OK);
        ASSERT_EQ(persist->GetClassID(&id), S_OK);
        EXPECT_EQ(id, expected);
        ComPtr<IUnknown> a, b;
        // Asks both interfaces for IUnknown. Equal pointers prove that the stream interface is
        // part of the filter and not a separate object.
        f.persist->QueryInterface(IID_IUnknown, a.putVoid());
        f.filter->QueryInterface(IID_IUnknown, b.putVoid());
        EXPECT_EQ(a.get(), b.get());
    }
}

TEST_F(PersistTest, NewFiltersStartWithWhatTheLastOneCommittedAtDestruction) {
    std::mt19937 random(9);
    for (const FilterClass& entry : filterTable()) {
        SCOPED_TRACE(std::string(entry.descriptor.hostName));
        std::vector<int32_t> committed;
        {
            const FilterObject first = makeFilter(entry);
            // A brand-new user has the defaults.
            for (int f = 0; f < entry.descriptor.fieldCount(); ++f)
                EXPECT_EQ(first.effect().get(f), entry.descriptor.settings[f].defaultValue);
            // Goes through the effect's put rules instead of storing unchecked values. Loading
            // from the registry applies the edge limits, so an edge outside them would not come
            // back as it was.
            putRandom(first.effect(), random);
            // Copied while the filter still exists. Its destruction at the end of this block
            // writes the settings to the registry, and has to happen before the second filter is
            // made.
            committed = settingsOf(first.effect());
        }
        const FilterObject second = makeFilter(entry);
        EXPECT_EQ(settingsOf(second.effect()), committed);
    }
}

TEST_F(PersistTest, LoadAndCommitSettingsReachTheRegistryAtOnce) {
    const FilterObject a = makeFilter(entryNamed("rain"));
    const FilterObject b = makeFilter(entryNamed("rain"));
    const int left = a.field("Left");
    // Needed for the put below: with the default Right of 1, a Left of 17 would be cut to 0.
    openArea(a.effect());
    a.effect().put(left, 17);
    ASSERT_EQ(a.common->CommitSettings(), S_OK);
    // b was made before the commit, so it must pick up the new value through this call.
    ASSERT_EQ(b.common->LoadSettings(), S_OK);
    EXPECT_EQ(b.effect().get(left), 17);

    // The load applies the edge limits and no put: a stored Left below 0 reads as 0.
    {
        win::RegistryKey key;
        ASSERT_EQ(key.create(win::RegistryRoot::CurrentUser,
                             std::string(kFiltersRegistryPath) + "\\Rain"),
                  win::ERROR_SUCCESS);
        // The registry value is unsigned, so -5 goes in as 4294967291 and has to be read back as a
        // signed number for the limit to see it as below 0.
        key.setDword("Left", static_cast<uint32_t>(-5));
    }
    ASSERT_EQ(b.common->LoadSettings(), S_OK);
    EXPECT_EQ(b.effect().get(left), 0);
}

TEST_F(PersistTest, CommitOnDestroyOffWritesNothing) {
    const std::string hive = win::hiveFile(win::RegistryRoot::CurrentUser);
    {
        const FilterObject f = makeFilter(entryNamed("dizzy"));
        EXPECT_TRUE(f.object->persistence().commitOnDestroy()) << "on by default";
        f.object->persistence().setCommitOnDestroy(false);
        f.effect().put(f.field("Enabled"), 0);
    }
    // The hive file must not exist at all, which also shows that creating a filter and reading its
    // settings writes nothing.
    EXPECT_FALSE(std::filesystem::exists(hive));
    const FilterObject next = makeFilter(entryNamed("dizzy"));
    const int enabled = next.field("Enabled");
    EXPECT_EQ(next.effect().get(enabled), 1);

    // An explicit commit still writes.
    next.object->persistence().setCommitOnDestroy(false);
    next.effect().put(enabled, 0);
    ASSERT_EQ(next.common->CommitSettings(), S_OK);
    // next is still alive here, so the 0 can only come from the explicit commit.
    EXPECT_EQ(makeFilter(entryNamed("dizzy")).effect().get(enabled), 0);
}

TEST(MemoryStreamTest, SeeksStayInsideTheStream) {
    ComPtr<MemoryStream> stream(new MemoryStream({1, 2, 3, 4}));
    ULARGE_INTEGER at{};
    LARGE_INTEGER move{};
    move.QuadPart = -1;
    // One before the start is refused, not moved to 0.
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), STG_E_SEEKERROR);
    move.QuadPart = INT64_MAX;
    // The end is at 4, and adding INT64_MAX to it would overflow a signed 64-bit position, so the
    // seek has to notice this before it adds.
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), STG_E_SEEKERROR);
    move.QuadPart = -3;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
    // Three back from the end at 4 is position 1, so the read below gets the bytes 2, 3 and 4.
    EXPECT_EQ(at.QuadPart, 1u);
    uint8_t bytes[8] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(bytes, sizeof bytes, &read), S_OK);
    EXPECT_EQ(read, 3u) << "a read at the end delivers what there is";
    EXPECT_EQ(bytes[0], 2);
    // Writing beyond the end fills the gap with zeros.
    move.QuadPart = 6;
    // Seeking past the end is allowed and doesn't change the stream by itself. The write then
    // extends it from 4 to 7 bytes.
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Write("x", 1, nullptr), S_OK);
    EXPECT_EQ(stream->bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 'x'}));
}

}  // namespace
}  // namespace zk::test
