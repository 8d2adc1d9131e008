// Private-profile files: bounded reads with defaults, and writes that keep the rest
// of the file.
#include "platform/win/private_profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/platform/win/temp_dir.h"

namespace zk::win {
namespace {

// Exercises reads, writes and deletions of private-profile entries, with test::TempDir giving each
// test its own place for settings.ini. The read and write helpers wrap the calls under test and
// pass file_; read also stores the returned count in copied_, so a check of copied_ refers to the
// latest read. A test either puts raw text in place with test::writeFile or starts without a file,
// then compares the value read or the whole file text afterwards. Whole-file comparisons are what
// show that unrelated lines, blank lines and line endings survive.
class ProfileTest : public ::testing::Test {
  protected:
    std::string read(const char* section, const char* key, uint32_t size = 80,
                     const char* fallback = "Error") {
        // Eight guard bytes follow the size that is passed on, so a write at index size or beyond
        // changes a '#' and fails the loop below.
        std::vector<char> buffer(size + 8, '#');
        copied_ =
            getPrivateProfileString(section, key, fallback, buffer.data(), size, file_.c_str());
        for (size_t i = size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << "written past the buffer";
        // With size 0 there is no room even for a terminator, so the buffer must not be read as a
        // string.
        return size ? std::string(buffer.data()) : std::string();
    }
    bool write(const char* section, const char* key, const char* value) {
        return writePrivateProfileString(section, key, value, file_.c_str());
    }

    test::TempDir dir_;
    // Initialised from dir_, so it has to stay declared after it.
    std::string file_ = dir_.file("settings.ini");
    uint32_t copied_ = 0;
};

TEST_F(ProfileTest, ReadsValuesAsThePlatformDoes) {
    // Blanks around section names, keys and values are dropped, and so is text after the closing
    // bracket. The second copy of the section is still searched: Later is found there, while its
    // Key loses to the first copy's 12 34.
    test::writeFile(file_,
                    "top=outside any section\n"
                    "[Other]\r\nKey=other\r\n"
                    "  [ Filter Name ]  trailing\r\n"
                    "; Key=commented\r\n"
                    "  Key  =  12 34  \r\n"
                    "Quoted=\"q\"\n"
                    "Single='s'\n"
                    "Half=\"h\n"
                    "Empty=\n"
                    "NoEquals\n"
                    "[filter name]\nLater=from a second copy\nKey=shadowed\n");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"FILTER NAME", "key", "12 34"},      {"Filter Name", "Quoted", "q"},
        {"Filter Name", "Single", "s"},       {"Filter Name", "Half", "\"h"},
        {"Filter Name", "Empty", ""},         {"Filter Name", "Later", "from a second copy"},
        {"Filter Name", "NoEquals", "Error"}, {"Filter Name", "Missing", "Error"},
        {"Missing", "Key", "Error"},          {"Other", "key", "other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.section, c.key), c.expected) << c.section << "/" << c.key;
        // The count leaves out the terminator: 5 for "12 34", 0 for an empty value.
        EXPECT_EQ(copied_, std::strlen(c.expected));
    }
    // The default loses its trailing blanks as well, and a null default acts as an empty one.
    EXPECT_EQ(read("Other", "Missing", 80, "dflt  "), "dflt");
    EXPECT_EQ(read("Other", "Missing", 80, nullptr), "");
    EXPECT_EQ(read("Other", nullptr), "Error");
}

// A whole section in one replacement of the file, where the section was, and
// the temporaries of writers that were killed are removed by the next write.
TEST_F(ProfileTest, ASectionIsWrittenInOneStepAndDeadWritersTemporariesGo) {
    // A and a are one section to the writer. Both copies go, z with them, and a single section
    // spelled as the caller passed it remains.
    test::writeFile(file_, "[A]\nx=1\n\n[B]\ny=2\n[a]\nz=3\n");
    // The child exits at once and is waited for, which yields the id of a process that has ended.
    // A temporary carrying that id counts as abandoned, while one carrying this test's own id
    // belongs to a running writer and must stay.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = file_ + ".tmp-" + std::to_string(child) + "-0123456789abcdef";
    const std::string live = file_ + ".tmp-" + std::to_string(getpid()) + "-0123456789abcdef";
    test::writeFile(dead, "[A]\nx=");
    test::writeFile(live, "being written");
    const ProfileEntry entries[] = {{"x", "7"}, {"w", "8"}};
    ASSERT_TRUE(writePrivateProfileSection("a", entries, file_.c_str()));
    EXPECT_EQ(test::readFile(file_), "[B]\ny=2\n\n[a]\nx=7\nw=8\n");
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(hasPrivateProfileKey("A", "W", file_.c_str()));
    EXPECT_FALSE(hasPrivateProfileKey("A", "z", file_.c_str()));

    // The folder does not exist, and the reason is kept as an errno value for the caller to fetch.
    EXPECT_FALSE(writePrivateProfileSection("a", entries, dir_.file("no/such/x.ini").c_str()));
    EXPECT_EQ(lastPrivateProfileError(), ENOENT);
}

TEST_F(ProfileTest, ReadsAreBoundedByTheBuffer) {
    // After stands behind a 100000-character value and a 50000-character line without an equals
    // sign, so the last read fails if long lines are cut or split.
    const std::string longValue(100000, '7');
    test::writeFile(file_,
                    "[S]\nLong=" + longValue + "\n" + std::string(50000, 'z') + "\nAfter=1\n");
    // A size of 80 leaves 79 characters and the terminator.
    EXPECT_EQ(read("S", "Long"), std::string(79, '7'));
    EXPECT_EQ(copied_, 79u);
    EXPECT_EQ(read("S", "After", 1), "");
    EXPECT_EQ(copied_, 0u);
    EXPECT_EQ(read("S", "After", 0), "");
    EXPECT_EQ(copied_, 0u);
    // The default is cut by the same rule: 3 bytes hold "Er" and the terminator.
    EXPECT_EQ(read("S", "Missing", 3), "Er");
    EXPECT_EQ(read("S", "After"), "1");
}

TEST_F(ProfileTest, MissingFileAndBinaryGarbageGiveTheDefault) {
    EXPECT_EQ(read("S", "K"), "Error");
    std::string garbage;
    // The multiplier is odd, so the low byte runs through all 256 values, zero bytes and line
    // breaks included, 16 times over.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xff);
    test::writeFile(file_, garbage);
    EXPECT_EQ(read("S", "K"), "Error");
    EXPECT_TRUE(write("S", "K", "1"));
    EXPECT_EQ(read("S", "K"), "1");
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
    const std::string original =
        "; my settings\r\n[First]\r\nA=1\r\n; note\r\nB=2\r\n\r\n[Second]\r\nC=3\r\n";
    test::writeFile(file_, original);
    EXPECT_TRUE(write("first", "b", "20"));   // existing key: value replaced, name kept
    EXPECT_TRUE(write("First", "New", "x"));  // new key: end of its section
    EXPECT_TRUE(write("Third", "D", "4"));    // new section: end of the file
    // New lands before the blank line that separates the sections, not after it, and the appended
    // section gets a blank line of its own.
    EXPECT_EQ(
        test::readFile(file_),
        "; my settings\r\n[First]\r\nA=1\r\n; note\r\nB=20\r\nNew=x\r\n\r\n[Second]\r\nC=3\r\n"
        "\r\n[Third]\r\nD=4\r\n");
    EXPECT_TRUE(write("First", "A", nullptr));       // null value removes the key
    EXPECT_TRUE(write("second", nullptr, nullptr));  // null key removes the section
    EXPECT_EQ(test::readFile(file_),
              "; my settings\r\n[First]\r\n; note\r\nB=20\r\nNew=x\r\n\r\n[Third]\r\nD=4\r\n");
}

TEST_F(ProfileTest, NewFilesUseCrLfAndLfFilesStayLf) {
    EXPECT_TRUE(write("S", nullptr, nullptr));  // nothing to remove: no file made
    EXPECT_FALSE(std::filesystem::exists(file_));
    EXPECT_TRUE(write("S", "K", "-5"));
    EXPECT_EQ(test::readFile(file_), "[S]\r\nK=-5\r\n");
    // The line ending follows what the file already uses; CR LF is the choice for a file that is
    // created.
    test::writeFile(file_, "[S]\nK=1\n");
    EXPECT_TRUE(write("S", "L", "2"));
    EXPECT_EQ(test::readFile(file_), "[S]\nK=1\nL=2\n");
}

TEST_F(ProfileTest, DeletingASectionRemovesEveryCopy) {
    test::writeFile(file_, "[S]\nA=1\n[T]\nB=2\n[s]\nC=3\n");
    EXPECT_TRUE(write("S", nullptr, nullptr));
    EXPECT_EQ(test::readFile(file_), "[T]\nB=2\n");
}

TEST_F(ProfileTest, FailuresAreReported) {
    const std::string unreachable = dir_.file("no/such/dir/x.ini");
    EXPECT_FALSE(writePrivateProfileString("S", "K", "1", unreachable.c_str()));
    EXPECT_FALSE(writePrivateProfileString("S", "K", "1", nullptr));
    // Line breaks would add lines the caller did not write.
    EXPECT_FALSE(write("S", "K", "1\r\n[Injected]"));
    // An equals sign would end the key early and a closing bracket the section name, so neither
    // could be read back as written.
    EXPECT_FALSE(write("S\n", "K", "1"));
    EXPECT_FALSE(write("S", "K=", "1"));
    EXPECT_FALSE(write("S]", "K", "1"));
    // The refusals come before a file is created.
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(ProfileTest, WritesThroughASymbolicLinkKeepTheLink) {
    const std::string real = dir_.file("real.ini");
    test::writeFile(real, "[S]\nK=1\n");
    std::filesystem::create_symlink(real, file_);
    EXPECT_TRUE(write("S", "K", "2"));
    // Renaming a new file over the link itself would turn it into a regular file and leave
    // real.ini with the old value.
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_EQ(test::readFile(real), "[S]\nK=2\n");
}

TEST_F(ProfileTest, LinksPlantedAtTemporaryNamesAreNotFollowed) {
    const std::string victim = dir_.file("victim");
    test::writeFile(victim, "precious");
    // The old fixed name, and a guess at a counter-style one.
    std::filesystem::create_symlink(victim, file_ + ".tmp");
    for (int i = 0; i < 100; ++i)
        std::filesystem::create_symlink(
            victim, file_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(i));
    EXPECT_TRUE(write("S", "K", "1"));
    EXPECT_EQ(test::readFile(victim), "precious");
    EXPECT_EQ(read("S", "K"), "1");
}

}  // namespace
}  // namespace zk::win
