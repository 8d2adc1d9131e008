// Help names and the machine's help path list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "module/pages/help_names.h"
#include "module/pages/help_path.h"
#include "platform/win/registry.h"

namespace zk::pages {
namespace {

// The expected strings pin exact output: nothing replaces a removed character, and letter case is
// kept.
TEST(HelpNames, SpacesAndFileNameCharactersAreRemoved) {
    EXPECT_EQ(helpTopicName("NELM Video EFX Glass Tile Filter"), "NELMVideoEFXGlassTileFilter.htm");
    // The nine characters between the letters and the two outer spaces all go, leaving ten letters
    // with no gaps.
    EXPECT_EQ(cleanHelpName(" a\\b/c:d*e?f\"g<h>i|j "), "abcdefghij");
    // An empty name is not an error; what remains is the bare extension.
    EXPECT_EQ(helpTopicName(""), ".htm");
    const HelpFileNames names = helpFileNames("NELM Video EFX Maze Filter");
    // The two page files use a backslash after the folder, while the topic uses forward slashes
    // behind "::". The second page differs from the first by "_UI" before the extension.
    EXPECT_EQ(names.firstPage, "Filters\\NELMVideoEFXMazeFilter.htm");
    EXPECT_EQ(names.secondPage, "Filters\\NELMVideoEFXMazeFilter_UI.htm");
    EXPECT_EQ(names.topic, "::/Filters/NELMVideoEFXMazeFilter.htm");
}

TEST(HelpPathList, EntriesFollowTheSeparatorCount) {
    struct Case {
        const char* list;
        std::vector<std::string> entries;
        bool cutShort;
    };
    // An empty entry ends the split and sets cutShort, so "/a;;/b" keeps "/a" and loses "/b". One
    // separator after the last entry is accepted without the flag, but an empty list or a lone ";"
    // is flagged.
    const Case cases[] = {
        {"/a", {"/a"}, false},
        {"/a;/b", {"/a", "/b"}, false},
        {"/a;/b;", {"/a", "/b"}, false},
        {"/a;;/b", {"/a"}, true},
        {"", {}, true},
        {";", {}, true},
    };
    for (const Case& c : cases) {
        const HelpPathEntries split = splitHelpPath(c.list);
        EXPECT_EQ(split.entries, c.entries) << c.list;
        EXPECT_EQ(split.cutShort, c.cutShort) << c.list;
    }
}

class HelpPathStore : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zk-help-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and dir_
        // can be taken from it only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        win::setHiveFile(win::RegistryRoot::LocalMachine, dir_ + "/machine.reg");
    }
    void TearDown() override {
        win::setHiveFile(win::RegistryRoot::LocalMachine, {});
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(HelpPathStore, WrittenListReadsBackAndClears) {
    EXPECT_FALSE(readHelpPath());
    ASSERT_EQ(writeHelpPath({"/usr/share/help", "/opt/help"}), 0);
    EXPECT_EQ(readHelpPath(), "/usr/share/help;/opt/help");
    ASSERT_EQ(clearHelpPath(), 0);
    EXPECT_FALSE(readHelpPath());
}

TEST_F(HelpPathStore, ListsTheLookupCannotReadAreRefused) {
    EXPECT_FALSE(helpPathProblem({"/a", "/b"}));
    EXPECT_TRUE(helpPathProblem({}));
    EXPECT_TRUE(helpPathProblem({"/a;b"}));
    EXPECT_TRUE(helpPathProblem({""}));
    // The boundary is tested from both sides: kHelpPathBytes - 1 characters pass and one more is
    // refused.
    EXPECT_FALSE(helpPathProblem({std::string(kHelpPathBytes - 1, 'x')}));
    EXPECT_TRUE(helpPathProblem({std::string(kHelpPathBytes, 'x')}));
    // A value longer than the lookup reads counts as missing.
    win::RegistryKey key;
    ASSERT_EQ(key.create(win::RegistryRoot::LocalMachine, kHelpKeyPath), 0);
    // The long value is stored through the key itself, and each step is asserted, because
    // readHelpPath also comes back empty when nothing was written.
    ASSERT_EQ(key.setString(kHelpPathValue, std::string(kHelpPathBytes, 'x')), 0);
    ASSERT_EQ(key.close(), 0);
    EXPECT_FALSE(readHelpPath());
}

}  // namespace
}  // namespace zk::pages
