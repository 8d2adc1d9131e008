// The memory record: size query, pointer checks, slot order and loads through the puts.
#include "filters/stores/memory_store.h"

#include <vector>

#include "effects/maze/maze_effect.h"
#include "tests/filters/stores/store_fixture.h"

namespace zk::test {
namespace {

// Checks the flat memory record from both sides: expected buffers are built slot by slot as
// little-endian 32-bit values, then compared with what a write produced or handed to a load. Loads
// go through the effect's put rules, so a slot can end up clamped or ignored depending on what the
// effect holds at that moment.
std::vector<uint8_t> record(std::initializer_list<int32_t> slots) {
    std::vector<uint8_t> bytes;
    for (int32_t v : slots)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    return bytes;
}

TEST(MemoryStore, SizeQueryAndNullBuffers) {
    TileEffect tile;
    int32_t size = -1;
    EXPECT_EQ(writeToMemory(tile, nullptr, &size), S_OK);
    // Ten tile settings at four bytes each give 40; the maze's eight give 32.
    EXPECT_EQ(size, 40);
    EXPECT_EQ(writeToMemory(MazeEffect(), nullptr, &size), S_OK);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(writeToMemory(tile, nullptr, nullptr), E_POINTER);
    tile.put(kTileWidth, 30);
    EXPECT_EQ(loadFromMemory(tile, nullptr), E_POINTER);
    EXPECT_EQ(tile.get(kTileWidth), 30);

    std::vector<uint8_t> buffer(40);
    size = -1;
    EXPECT_EQ(writeToMemory(tile, buffer.data(), &size), S_OK);
    EXPECT_EQ(size, -1);  // not written when a buffer is given
}

TEST(MemoryStore, WriteFillsTheSlotsInMemoryOrder) {
    TileEffect tile;
    tile.put(kTileHeight, 30);
    tile.put(kTileWidth, 40);
    // A put of -1 on a bool setting is stored as 1, which is why the expected record starts with
    // 1.
    tile.put(kTileEnabled, -1);
    std::vector<uint8_t> buffer(40, 0xAA);
    EXPECT_EQ(writeToMemory(tile, buffer.data(), nullptr), S_OK);
    EXPECT_EQ(buffer, record({1, 0, 0, 0, 1, 1, 30, 40, 2, kTileDefaultColor}));
}

TEST(MemoryStore, LoadPutsEachSlotInSlotOrder) {
    TileEffect tile;
    const auto bytes = record({9, 0, 0, 0, 1, 1, 30, 40, 4, -3});
    EXPECT_EQ(loadFromMemory(tile, bytes.data()), S_OK);
    EXPECT_EQ(tile.get(kTileEnabled), 1);
    EXPECT_EQ(tile.get(kTileHeight), 30);
    EXPECT_EQ(tile.get(kTileWidth), 40);
    EXPECT_EQ(tile.get(kTileMode), 4);
    EXPECT_EQ(tile.get(kTileColor), -3);

    // Through the puts: the width is raised to 2, the mode 3 ignored.
    const auto clamped = record({0, 0, 0, 0, 1, 1, 30, 0, 3, 0});
    EXPECT_EQ(loadFromMemory(tile, clamped.data()), S_OK);
    EXPECT_EQ(tile.get(kTileWidth), 2);
    EXPECT_EQ(tile.get(kTileMode), 4);
}

TEST(MemoryStore, EdgesAreClampedAgainstTheValuesStoredAtEachPut) {
    TileEffect tile;
    // Left is put while right still holds its default 1, so 10 becomes 0, and top fares the same
    // against bottom; only afterwards do right and bottom rise to 50.
    const auto area = record({1, 0, 10, 10, 50, 50, 20, 20, 2, 0});
    EXPECT_EQ(loadFromMemory(tile, area.data()), S_OK);
    EXPECT_EQ(tile.effectArea(), (EffectArea{0, 0, 50, 50}));

    TileEffect connected;
    connected.connectInput(640, 480);
    // With right already at 50, the record's left of 100 is cut to 49, one below it, before a
    // later slot moves right to 200.
    connected.put(kTileRight, 50);
    const auto wide = record({1, 0, 100, 0, 200, 1, 20, 20, 2, 0});
    EXPECT_EQ(loadFromMemory(connected, wide.data()), S_OK);
    EXPECT_EQ(connected.get(kTileLeft), 49);
    EXPECT_EQ(connected.get(kTileRight), 200);
}

}  // namespace
}  // namespace zk::test
