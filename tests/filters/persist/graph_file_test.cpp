// Graph files: a chain saved and rebuilt with its settings, and files that are
// refused with a message rather than half loaded.
#include "hosts/common/graph_file.h"

#include <cstring>
#include <filesystem>

#include "platform/win/registry.h"
#include "resources/identifiers.h"
#include "tests/filters/persist/persist_fixture.h"

namespace zk::test {
namespace {

// The filters of a graph file made in this process, from the class table.
const FilterMaker kClassTable = [](const CLSID& id, HRESULT* hr) {
    return EffectFilter::Create(*findFilter(id), hr);
};

// The file's layout: a 16-byte header; per entry a class id and a length (20
// bytes), then the stream record: 24 bytes of version text and the settings.
constexpr size_t kHeader = 16, kEntryHead = 20, kVersionText = 24;
size_t recordOf(std::string_view hostName) {
    return kVersionText + static_cast<size_t>(findFilter(hostName)->descriptor.recordBytes());
}

class GraphFileTest : public PersistTest {
  protected:
    // Maze, Glass Tile and Aging with settings no registry load would give.
    void SetUp() override {
        std::mt19937 random(31);
        for (const char* name : {"maze", "glasstile", "aging"}) {
            chain.push_back(makeFilter(entryNamed(name)));
            chain.back().object->persistence().setCommitOnDestroy(false);
            storeRandom(chain.back().effect(), random);
            filters.push_back(chain.back().filter);
        }
        path = file("chain.zkgraph");
        std::string error;
        ASSERT_EQ(saveGraphFile(path, filters, error), S_OK) << error;
        EXPECT_EQ(error, "");
        saved = readFile(path);
    }

    // Loads `content` as a graph file; expects a refusal whose message names the
    // file and says `why`, with no filter made and nothing committed.
    void expectRefused(const std::string& content, const std::string& why) {
        writeFile(path, content);
        const LoadedGraph graph = loadGraphFile(path, kClassTable);
        EXPECT_FALSE(graph);
        EXPECT_TRUE(graph.filters.empty());
        EXPECT_NE(graph.error.find(path + ": "), std::string::npos) << graph.error;
        EXPECT_NE(graph.error.find(why), std::string::npos) << graph.error;
        EXPECT_FALSE(std::filesystem::exists(win::hiveFile(win::RegistryRoot::CurrentUser)))
            << "a refused file commits nothing";
    }

    std::vector<FilterObject> chain;
    std::vector<ComPtr<IBaseFilter>> filters;
    std::string path;
    std::string saved;
};

uint32_t u32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST_F(GraphFileTest, ChainComesBackInOrderWithItsSettings) {
    ASSERT_EQ(saved.substr(0, 8), "ZKEFXGRF");
    EXPECT_EQ(u32At(saved, 8), 1u);
    EXPECT_EQ(u32At(saved, 12), 3u);
    const CLSID maze = res::findFilterClass("ZKEMaze")->filter;
    EXPECT_EQ(std::memcmp(saved.data() + 16, &maze, 16), 0) << "class identifier first";
    EXPECT_EQ(u32At(saved, 32), 24u + 8 * 4) << "then the Maze record's length";
    for (const FilterObject& f : chain) EXPECT_EQ(f.persist->IsDirty(), S_FALSE);
    for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(item.path().filename(), "chain.zkgraph") << "no temporary file is left";

    LoadedGraph graph = loadGraphFile(path, kClassTable, false);
    ASSERT_TRUE(graph) << graph.error;
    EXPECT_EQ(graph.error, "");
    ASSERT_EQ(graph.filters.size(), chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        auto* loaded = static_cast<EffectFilter*>(graph.filters[i].get());
        EXPECT_EQ(&loaded->filterClass(), &chain[i].object->filterClass());
        expectSameSettings(chain[i].effect(), loaded->effect());
        EXPECT_FALSE(loaded->persistence().commitOnDestroy());
    }

    // Saving the loaded chain gives the same file.
    std::string error;
    ASSERT_EQ(saveGraphFile(path, graph.filters, error), S_OK) << error;
    EXPECT_EQ(readFile(path), saved);
}

TEST_F(GraphFileTest, LoadedFiltersCommitAtDestructionUnlessToldOtherwise) {
    // Values the registry load takes as they are (it clamps the edges and the
    // movie colours).
    const FilterObject& aging = chain[2];
    std::mt19937 random(4);
    aging.effect().resetToDefaults();
    putRandom(aging.effect(), random);
    std::string error;
    ASSERT_EQ(saveGraphFile(path, filters, error), S_OK) << error;
    {
        const LoadedGraph graph = loadGraphFile(path, kClassTable);
        ASSERT_TRUE(graph) << graph.error;
    }
    expectSameSettings(aging.effect(), makeFilter(aging.object->filterClass()).effect());
}

TEST_F(GraphFileTest, BrokenFilesAreRefusedWithAMessage) {
    const size_t mazeRecord = kHeader + kEntryHead;  // after the header and the Maze entry's head
    const size_t glassEntry = mazeRecord + recordOf("maze");
    std::string version = saved;
    version[8] = 2;
    std::string count = saved;
    count[12] = 4;
    std::string unknown = saved;
    unknown[glassEntry] ^= 0x55;  // Data1 of the Glass Tile filter's class
    std::string page = saved;
    const CLSID pageId = res::findFilterClass("ZKEMaze")->page;
    std::memcpy(page.data() + 16, &pageId, 16);
    std::string huge = saved;
    huge[32 + 3] = 0x7F;  // the Maze record's length
    std::string longer = saved.substr(0, 12);
    longer += std::string("\x01\0\0\0", 4) + saved.substr(16, 16);
    const auto oneMore = static_cast<char>(recordOf("maze") + 1);
    longer += std::string{oneMore, 0, 0, 0} + saved.substr(mazeRecord, recordOf("maze")) + "!";
    const std::string tooLong =
        "longer than the " + std::to_string(recordOf("maze")) + " bytes the filter reads";

    const struct {
        const char* name;
        std::string content;
        const char* why;
    } cases[] = {
        {"empty", "", "not a graph file"},
        {"text", "[NELM Video EFX Maze Filter]\r\nDivisions=3\r\n", "not a graph file"},
        {"magic only", saved.substr(0, 8), "truncated inside its header"},
        {"other version", version, "format version 2 is not supported"},
        {"cut in a class id", saved.substr(0, glassEntry + 7), "filter 2 of 3 ends before"},
        {"cut in a record", saved.substr(0, saved.size() - 1), "inside the record of filter 3"},
        {"one filter more", count, "filter 4 of 4 ends before"},
        {"trailing bytes", saved + "x", "data after its last filter"},
        {"unknown class", unknown, "filter 2 of 3 is of the unknown filter class {"},
        {"page class", page, "unknown filter class"},
        {"huge record", huge, "more than the 65536"},
        {"record too long", longer, tooLong.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.content, c.why);
    }
}

TEST_F(GraphFileTest, RecordsTheFilterCannotLoadDiscardTheWholeChain) {
    std::string badVersion = saved;
    const size_t glassRecord = kHeader + kEntryHead + recordOf("maze") + kEntryHead;
    badVersion[glassRecord + 22] = 'x';  // the version text's space
    expectRefused(badVersion, "filter 2 of 3 (NELM Video EFX Glass Tile Filter) has no valid");

    // A record length that agrees with the file but is short for the filter.
    const size_t shortBytes = recordOf("maze") - 28;  // the version text and 1 setting
    std::string shortRecord = saved.substr(0, 12) + std::string("\x01\0\0\0", 4) +
                              saved.substr(16, 16) +
                              std::string{static_cast<char>(shortBytes), 0, 0, 0} +
                              saved.substr(kHeader + kEntryHead, shortBytes);
    expectRefused(shortRecord, "shorter than the filter's settings");
}

TEST_F(GraphFileTest, MissingFilesAndUnsavableFiltersGiveMessages) {
    const LoadedGraph missing = loadGraphFile(file("none.zkgraph"), kClassTable);
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("cannot open the graph file"), std::string::npos);

    std::string error;
    EXPECT_TRUE(FAILED(saveGraphFile(file("no/such/dir.zkgraph"), filters, error)));
    EXPECT_NE(error.find("cannot write the graph file"), std::string::npos) << error;
    filters.insert(filters.begin() + 1, nullptr);
    EXPECT_EQ(saveGraphFile(path, filters, error), E_NOINTERFACE);
    EXPECT_NE(error.find("filter 2 of 4 cannot be saved"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), saved) << "a failed save leaves the file as it was";
}

}  // namespace
}  // namespace zk::test
