// The INI store: export text and order, import through the puts, and the failures.
#include "filters/stores/ini_store.h"

#include <climits>

#include "effects/maze/maze_effect.h"
#include "tests/filters/stores/store_fixture.h"

namespace zk::test {
namespace {

using IniStoreTest = StoreTest;

// Exports are compared byte for byte with literal text, and imports read hand-written files whose
// effect shows in the fields afterwards. Every fixture test works on its own temporary directory,
// so a file exists only once the test has exported or written it. Import hands each value to the
// effect's put in INI order, so a value can be limited by what earlier keys left behind. The last
// test checks the decimal conversion by itself, without a file.
constexpr const char* kMazeDefaultText =
    "[NELM Video EFX Maze Filter]\r\n"
    "MazeEnabled=1\r\nCroppingEnabled=0\r\nCenterBreak=1\r\n"
    "Left=0\r\nTop=0\r\nRight=1\r\nBottom=1\r\nDivisions=8\r\n";

TEST_F(IniStoreTest, MazeDefaultsExportAsTheListedText) {
    EXPECT_EQ(exportToIni(MazeEffect(), iniFile()), S_OK);
    EXPECT_EQ(readFile(iniFile()), kMazeDefaultText);
}

TEST_F(IniStoreTest, ExportingTwiceLeavesOneSectionAndTheRestOfTheFile) {
    writeFile(iniFile(),
              "; kept\r\n[Other]\r\nA=1\r\n\r\n[NELM Video EFX Maze Filter]\r\nStale=1\r\n");
    MazeEffect maze;
    EXPECT_EQ(exportToIni(maze, iniFile()), S_OK);
    maze.put(kMazeDivisions, 12);
    EXPECT_EQ(exportToIni(maze, iniFile()), S_OK);
    std::string expected = kMazeDefaultText;
    // The 11 replaced characters are "Divisions=8"; the new text is one longer, and the rest of
    // the section must stay identical.
    expected.replace(expected.find("Divisions=8"), 11, "Divisions=12");
    EXPECT_EQ(readFile(iniFile()), "; kept\r\n[Other]\r\nA=1\r\n\r\n" + expected);
}

TEST_F(IniStoreTest, ExportUsesTheIniOrderAndSignedDecimals) {
    EXPECT_EQ(exportToIni(TileEffect(), iniFile()), S_OK);
    // The default colour 0xC0C0C0C0 is negative as a signed 32-bit number, hence -1061109568.
    // TileHeight comes before TileWidth here, the reverse of the registry order.
    EXPECT_EQ(readFile(iniFile()),
              "[NELM Video EFX Test Tile Filter]\r\nTileEnabled=1\r\nCroppingEnabled=0\r\n"
              "Left=0\r\nTop=0\r\nRight=1\r\nBottom=1\r\nTileHeight=20\r\nTileWidth=20\r\n"
              "RGBColor=-1061109568\r\nMode=2\r\n");
}

TEST_F(IniStoreTest, ImportPutsTheValuesInIniOrder) {
    // Left and Top are put while the area is still 0, 0, 1, 1.
    writeFile(iniFile(),
              "[nelm video efx test tile filter]\nTileEnabled=-1\nCroppingEnabled=1\n"
              "Left=10\nTop=10\nRight=50\nBottom=50\nTileHeight=99\ntilewidth = 7 \n"
              "RGBColor=-2\nMode=3\n");
    TileEffect tile;
    EXPECT_EQ(importFromIni(tile, iniFile()), S_OK);
    // Left=10 and Top=10 meet an area whose right and bottom edges are still 1, so both end at 0;
    // Right=50 and Bottom=50 then land as given.
    EXPECT_EQ(tile.effectArea(), (EffectArea{0, 0, 50, 50}));
    // The switch put turns the file's -1 into 1.
    EXPECT_EQ(tile.get(kTileEnabled), 1);
    EXPECT_EQ(tile.get(kTileAreaEnabled), 1);
    // 99 is above the range 2 to 50, so the put clamps it.
    EXPECT_EQ(tile.get(kTileHeight), 50);
    EXPECT_EQ(tile.get(kTileWidth), 7);
    EXPECT_EQ(tile.get(kTileColor), -2);
    EXPECT_EQ(tile.get(kTileMode), 2);  // 3 is no mode: the put ignores it
}

TEST_F(IniStoreTest, MissingKeysSectionsAndFilesKeepTheirSettings) {
    TileEffect before;
    before.put(kTileWidth, 30);

    const std::string noSection = "[Other]\nTileWidth=9\n";
    // The explicit length keeps the zero bytes, where a string built from the bare literal would
    // end.
    const std::string garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[NELM\xff\xfe", 24);
    for (const std::string* content :
         {&noSection, &garbage, static_cast<const std::string*>(nullptr)}) {
        // Without the removal, the null round would read the previous round's file instead of
        // finding none.
        std::filesystem::remove(iniFile());
        if (content) writeFile(iniFile(), *content);
        TileEffect tile;
        // 30 differs from the default 20, so an import that reset the field would be noticed.
        tile.put(kTileWidth, 30);
        EXPECT_EQ(importFromIni(tile, iniFile()), S_OK);
        expectSameSettings(before, tile);
    }

    writeFile(iniFile(), "[NELM Video EFX Test Tile Filter]\nTileEnabled=1\nTileWidth=7\n");
    TileEffect tile;
    tile.put(kTileHeight, 33);
    EXPECT_EQ(importFromIni(tile, iniFile()), S_OK);
    EXPECT_EQ(tile.get(kTileEnabled), 1);
    EXPECT_EQ(tile.get(kTileWidth), 7);
    EXPECT_EQ(tile.get(kTileHeight), 33);  // not in the file: kept
}

TEST_F(IniStoreTest, AnEmptyValueFailsAtThatKeyKeepingEarlierPuts) {
    writeFile(iniFile(),
              "[NELM Video EFX Test Tile Filter]\nTileEnabled=0\nCroppingEnabled=1\nLeft=  \n"
              "Top=0\nRight=0\nBottom=0\nTileHeight=9\nTileWidth=9\n");
    TileEffect tile;
    EXPECT_EQ(importFromIni(tile, iniFile()), E_FAIL);
    EXPECT_EQ(tile.get(kTileEnabled), 0);
    EXPECT_EQ(tile.get(kTileAreaEnabled), 1);
    EXPECT_EQ(tile.effectArea(), (EffectArea{0, 0, 1, 1}));
    // The import stopped at Left, so the later TileHeight=9 was not put and the default 20
    // remains.
    EXPECT_EQ(tile.get(kTileHeight), 20);
}

TEST_F(IniStoreTest, LongLinesAreReadOnlyAsFarAsTheBuffer) {
    // 79 characters are read: "1" followed by 78 zeros saturates, then clamps to 50.
    writeFile(iniFile(),
              std::string(200000, ';') + "\n[NELM Video EFX Test Tile Filter]\nTileWidth=" + "1" +
                  std::string(100000, '0') + "\nRGBColor=-" + std::string(5000, '9') + "\n");
    TileEffect tile;
    EXPECT_EQ(importFromIni(tile, iniFile()), S_OK);
    EXPECT_EQ(tile.get(kTileWidth), 50);
    // The colour accepts any value, so the saturated number is kept without a clamp.
    EXPECT_EQ(tile.get(kTileColor), INT32_MIN);
}

TEST_F(IniStoreTest, AnExportThatCannotWriteFails) {
    EXPECT_EQ(exportToIni(TileEffect(), dir_.file("missing/dir/x.ini")), E_FAIL);
    EXPECT_EQ(exportToIni(TileEffect(), ""), E_FAIL);
}

TEST(IniDecimal, ConvertsAsTheStandardConversionWithin32Bits) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"\t\n+5", 5},
        {"Error", 0},
        {"", 0},
        {"- 5", 0},
        {"0x1F", 0},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"3233857728", INT32_MAX},
    };
    // Digits count up to the first other character, so "0x1F" gives 0, and a sign must touch its
    // digits, so "- 5" does too. 3233857728 is 0xC0C0C0C0 written unsigned: it saturates, which is
    // why colours need the signed form.
    for (const auto& c : cases) EXPECT_EQ(decimalToInt32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace zk::test
