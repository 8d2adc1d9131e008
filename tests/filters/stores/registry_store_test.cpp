// The registry store: the user's key, the table's value names and order, the
// 4-byte read with defaults, and the load rules.
#include "filters/stores/registry_store.h"

#include "effects/maze/maze_effect.h"
#include "hosts/common/stored_settings.h"
#include "tests/filters/stores/store_fixture.h"

namespace zk::test {
namespace {

using win::RegistryKey;
using win::RegistryRoot;

// Effects are committed to a user hive in a fresh directory, then checked through the hive's text,
// single values or a load into another effect. A load replaces what the effect held, taking the
// default where a value is missing. It does not go through the puts, so only the table's load
// rules limit what comes in. To show this, some tests write raw values through the key helper, and
// others damage the hive file or make its path unusable.
class RegistryStoreTest : public StoreTest {
  protected:
    // Creates the key, since a fresh hive has none. The check is an EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value. Callers end the key's scope or close it
    // before they load.
    RegistryKey openTileKey() {
        RegistryKey key;
        EXPECT_EQ(key.create(RegistryRoot::CurrentUser, registryKeyPath(kTileDescriptor)),
                  win::ERROR_SUCCESS);
        return key;
    }
};

TEST_F(RegistryStoreTest, AFreshUserLoadsTheDefaultsWhateverWasPut) {
    MazeEffect maze;
    maze.put(kMazeEnabled, 0);
    maze.put(kMazeRight, 300);
    maze.put(kMazeDivisions, 3);
    loadFromRegistry(maze);
    expectSameSettings(MazeEffect(), maze);
    EXPECT_EQ(maze.effectArea(), (EffectArea{0, 0, 1, 1}));
}

TEST_F(RegistryStoreTest, CommitWritesTheTableNamesInRegistryOrderAndLoadReadsThemBack) {
    TileEffect tile;
    tile.put(kTileEnabled, 0);
    // Right goes first: with the area still 1 wide, a Left of 120 would not land.
    tile.put(kTileRight, 300);
    tile.put(kTileLeft, 120);
    tile.put(kTileWidth, 33);
    tile.put(kTileHeight, 44);
    tile.put(kTileMode, 4);
    EXPECT_EQ(commitToRegistry(tile), win::ERROR_SUCCESS);

    const std::string text = readFile(hive());
    // One unbroken search text checks the order as well as the values: 0x78 is 120, 0x12c is 300,
    // 0x21 is 33 and 0x2c is 44.
    EXPECT_NE(
        text.find("[SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX\\TestTile]\n"
                  "\"Tile Enabled\"=dword:00000000\n"
                  "\"Effect Area Enabled\"=dword:00000000\n"
                  "\"Left\"=dword:00000078\n\"Top\"=dword:00000000\n"
                  "\"Right\"=dword:0000012c\n\"Bottom\"=dword:00000001\n"
                  "\"Tile Width\"=dword:00000021\n\"Tile Height\"=dword:0000002c\n"
                  "\"Mode\"=dword:00000004\n\"RGB color\"=dword:c0c0c0c0\n"),
        std::string::npos)
        << text;

    TileEffect loaded;
    loadFromRegistry(loaded);
    expectSameSettings(tile, loaded);
}

TEST_F(RegistryStoreTest, TheMazeSwitchIsStoredAsGlassTileEnabledInTheMazeKey) {
    MazeEffect maze;
    maze.put(kMazeEnabled, 0);
    commitToRegistry(maze);
    RegistryKey key;
    ASSERT_EQ(key.open(RegistryRoot::CurrentUser,
                       "SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX\\Maze"),
              win::ERROR_SUCCESS);
    // The 7 shows whether the query really wrote the value; size passes in the room available, in
    // bytes.
    uint32_t value = 7, size = 4;
    EXPECT_EQ(key.queryValue("Glass Tile Enabled", nullptr, &value, &size), win::ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    MazeEffect loaded;
    loadFromRegistry(loaded);
    EXPECT_EQ(loaded.get(kMazeEnabled), 0);
}

// Negative Left and Top load as 0, Right and Bottom below 1 load as 1, and a Mode outside 1, 2, 4
// loads as 2. Width 0 and height 999 stay although a put keeps them within 2 to 50, and the switch
// keeps its 5.
TEST_F(RegistryStoreTest, LoadAppliesTheTableLoadRulesAndNoOther) {
    const struct {
        int field;
        int32_t stored;
        int32_t loaded;
    } cases[] = {
        {kTileLeft, -5, 0},   {kTileTop, -1, 0},  {kTileRight, 0, 1},
        {kTileBottom, -7, 1}, {kTileWidth, 0, 0}, {kTileHeight, 999, 999},
        {kTileEnabled, 5, 5}, {kTileMode, 3, 2},  {kTileColor, -1, -1},
    };
    {
        RegistryKey key = openTileKey();
        for (const auto& c : cases)
            key.setDword(kTileSettings[c.field].registryName, static_cast<uint32_t>(c.stored));
    }
    TileEffect tile;
    loadFromRegistry(tile);
    for (const auto& c : cases)
        EXPECT_EQ(tile.get(c.field), c.loaded) << kTileSettings[c.field].property;

    // An allowed mode must pass the same rule unchanged, here over the 2 just loaded.
    RegistryKey key = openTileKey();
    key.setDword("Mode", 4);
    key.close();
    loadFromRegistry(tile);
    EXPECT_EQ(tile.get(kTileMode), 4);
}

TEST_F(RegistryStoreTest, ValuesThatCannotBeReadInFourBytesTakeTheirDefaults) {
    {
        RegistryKey key = openTileKey();
        key.setString("Tile Width", "hello");  // 6 bytes
        const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        key.setValue("Tile Height", win::REG_BINARY, eight);
        key.setString("Left", "abc");  // 4 bytes: read as they are, whatever the type
        const uint8_t two[2] = {0x34, 0x12};
        key.setValue("RGB color", win::REG_BINARY, two);  // replaces the low bytes only
    }
    TileEffect tile;
    tile.put(kTileWidth, 3);
    tile.store(kTileColor, 0x0A0B0C0D);
    loadFromRegistry(tile);
    EXPECT_EQ(tile.get(kTileWidth), 20);
    EXPECT_EQ(tile.get(kTileHeight), 20);
    // "abc" and its terminator are the bytes 61 62 63 00, read as a little-endian number. No load
    // rule holds Left below Right, which is missing here.
    EXPECT_EQ(tile.get(kTileLeft), 0x00636261);
    // The bytes 34 12 replace the low half of the 0x0A0B0C0D the effect held, so a short value
    // mixes with the current setting rather than the default.
    EXPECT_EQ(tile.get(kTileColor), 0x0A0B1234);
    EXPECT_EQ(tile.get(kTileTop), 0);  // missing
}

TEST_F(RegistryStoreTest, ADamagedHiveGivesTheDefaultsAndIsKeptAside) {
    TileEffect tile;
    tile.put(kTileWidth, 40);
    commitToRegistry(tile);
    writeFile(hive(), std::string("\x7f\x45\x4c\x46\0\0garbage", 13));
    TileEffect loaded;
    // Three different widths tell the outcomes apart: 40 would be the old commit, 30 an untouched
    // effect, and 20 is the default.
    loaded.put(kTileWidth, 30);
    loadFromRegistry(loaded);
    EXPECT_EQ(loaded.get(kTileWidth), 20);
    // A load only reads: the damaged file stays where it is until a commit.
    EXPECT_FALSE(std::filesystem::exists(hive() + ".corrupt"));
    EXPECT_EQ(commitToRegistry(tile), win::ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(hive() + ".corrupt"));
    loadFromRegistry(loaded);
    EXPECT_EQ(loaded.get(kTileWidth), 40);
}

TEST_F(RegistryStoreTest, RemoveForgetsTheFilterOnly) {
    TileEffect tile;
    tile.put(kTileWidth, 40);
    commitToRegistry(tile);
    MazeEffect maze;
    maze.put(kMazeDivisions, 5);
    commitToRegistry(maze);
    EXPECT_EQ(removeFromRegistry(kTileDescriptor), win::ERROR_SUCCESS);
    // The second removal finds no key and says so, which callers must expect for a filter that has
    // nothing stored.
    EXPECT_EQ(removeFromRegistry(kTileDescriptor), win::ERROR_FILE_NOT_FOUND);
    loadFromRegistry(tile);
    EXPECT_EQ(tile.get(kTileWidth), 20);
    MazeEffect loaded;
    loadFromRegistry(loaded);
    // Both filters' keys lie under the same parent, so removing one must leave its neighbour's 5
    // in place; the default would be 8.
    EXPECT_EQ(loaded.get(kMazeDivisions), 5);
}

TEST_F(RegistryStoreTest, ACommitThatCannotWriteReportsItAndLeavesTheEffectAlone) {
    writeFile(dir_.file("plain"), "x");
    // A plain file stands where the hive's directory would have to be, so the hive can be neither
    // created nor read. TearDown resets the path.
    win::setHiveFile(RegistryRoot::CurrentUser, dir_.file("plain/user.reg"));
    TileEffect tile;
    tile.put(kTileWidth, 40);
    EXPECT_NE(commitToRegistry(tile), win::ERROR_SUCCESS);
    EXPECT_EQ(tile.get(kTileWidth), 40);
    loadFromRegistry(tile);
    // The failed commit left nothing to load, so the default replaces the 40.
    EXPECT_EQ(tile.get(kTileWidth), 20);
}

}  // namespace
}  // namespace zk::test
