// Registry keys on hive files: values, snapshots and commits, damaged files.
#include "platform/win/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/platform/win/temp_dir.h"

namespace zk::win {
namespace {

constexpr auto kUser = RegistryRoot::CurrentUser;

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { setHiveFile(kUser, hive()); }
    void TearDown() override { setHiveFile(kUser, {}); }
    std::string hive() const { return dir_.file("registry/user.reg"); }

    test::TempDir dir_;
};

uint32_t queryDword(const RegistryKey& key, std::string_view name, int32_t* rc = nullptr) {
    uint32_t value = 0xdeadbeef;
    uint32_t size = 4;
    const int32_t r = key.queryValue(name, nullptr, &value, &size);
    if (rc) *rc = r;
    return value;
}

TEST_F(RegistryTest, CreatedValuesReachTheFileOnCloseAsReadableText) {
    RegistryKey key;
    EXPECT_EQ(key.open(kUser, "Software\\Test"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.create(kUser, "Software\\Test"), ERROR_SUCCESS);
    key.setDword("Effect Area Enabled", 0xfffffffe);
    key.setString("Name", "a \"b\"");
    EXPECT_EQ(queryDword(key, "effect area enabled"), 0xfffffffeu);  // own changes visible
    ASSERT_EQ(key.close(), ERROR_SUCCESS);

    const std::string text = test::readFile(hive());
    EXPECT_NE(text.find("[Software\\Test]\n\"Effect Area Enabled\"=dword:fffffffe\n"
                        "\"Name\"=\"a \\\"b\\\"\"\n"),
              std::string::npos)
        << text;

    RegistryKey again;
    ASSERT_EQ(again.open(kUser, "SOFTWARE\\test"), ERROR_SUCCESS);
    uint32_t type = 0;
    char name[8] = {};
    uint32_t size = sizeof name;
    ASSERT_EQ(again.queryValue("NAME", &type, name, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(name, "a \"b\"");
}

TEST_F(RegistryTest, QueryOffersExactlyTheGivenSize) {
    RegistryKey key;
    ASSERT_EQ(key.create(kUser, "K"), ERROR_SUCCESS);
    key.setString("Long", "hello");  // 6 bytes with the terminator
    key.setDword("Dword", 7);
    uint8_t buffer[4] = {9, 9, 9, 9};
    uint32_t size = 4;
    EXPECT_EQ(key.queryValue("Long", nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer[0], 9);  // untouched
    size = 0;
    EXPECT_EQ(key.queryValue("Long", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    int32_t rc = 0;
    EXPECT_EQ(queryDword(key, "Dword", &rc), 7u);
    EXPECT_EQ(rc, ERROR_SUCCESS);
    queryDword(key, "Missing", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, CommitsKeepWhatOtherHandlesCommittedMeanwhile) {
    RegistryKey a, b;
    ASSERT_EQ(a.create(kUser, "Filters\\A"), ERROR_SUCCESS);
    ASSERT_EQ(b.create(kUser, "Filters\\B"), ERROR_SUCCESS);
    a.setDword("X", 1);
    b.setDword("X", 2);
    ASSERT_EQ(a.close(), ERROR_SUCCESS);
    ASSERT_EQ(b.close(), ERROR_SUCCESS);  // b's snapshot predates a's commit
    RegistryKey ra, rb;
    ASSERT_EQ(ra.open(kUser, "Filters\\A"), ERROR_SUCCESS);
    ASSERT_EQ(rb.open(kUser, "Filters\\B"), ERROR_SUCCESS);
    EXPECT_EQ(queryDword(ra, "X"), 1u);
    EXPECT_EQ(queryDword(rb, "X"), 2u);
}

TEST_F(RegistryTest, ThreadsCommittingAtOnceLoseNeither) {
    constexpr uint32_t kCommits = 100;
    const auto commitLoop = [](const char* path) {
        for (uint32_t i = 1; i <= kCommits; ++i) {
            RegistryKey key;
            ASSERT_EQ(key.create(kUser, path), ERROR_SUCCESS);
            key.setDword("X", i);
            ASSERT_EQ(key.close(), ERROR_SUCCESS);
        }
    };
    std::thread a(commitLoop, "Filters\\A"), b(commitLoop, "Filters\\B");
    a.join();
    b.join();
    for (const char* path : {"Filters\\A", "Filters\\B"}) {
        RegistryKey key;
        ASSERT_EQ(key.open(kUser, path), ERROR_SUCCESS);
        EXPECT_EQ(queryDword(key, "X"), kCommits) << path;
    }
}

TEST_F(RegistryTest, DeletesValuesAndKeyTrees) {
    {
        RegistryKey key;
        ASSERT_EQ(key.create(kUser, "P\\Q\\R"), ERROR_SUCCESS);
        key.setDword("A", 1);
        key.setDword("B", 2);
        ASSERT_EQ(key.close(), ERROR_SUCCESS);
        ASSERT_EQ(key.create(kUser, "P\\Keep"), ERROR_SUCCESS);
    }
    RegistryKey key;
    ASSERT_EQ(key.open(kUser, "P\\Q\\R"), ERROR_SUCCESS);
    EXPECT_EQ(key.deleteValue("a"), ERROR_SUCCESS);
    EXPECT_EQ(key.deleteValue("a"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.close(), ERROR_SUCCESS);
    ASSERT_EQ(key.open(kUser, "P\\Q\\R"), ERROR_SUCCESS);
    int32_t rc = 0;
    queryDword(key, "A", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(queryDword(key, "B"), 2u);
    key.close();

    EXPECT_EQ(deleteKey(kUser, "P\\Q"), ERROR_SUCCESS);
    EXPECT_EQ(key.open(kUser, "P\\Q\\R"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.open(kUser, "P\\Keep"), ERROR_SUCCESS);
    EXPECT_EQ(deleteKey(kUser, "P\\Q"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DamagedHiveIsMovedAsideNeverOverwrittenAndCountsAsEmpty) {
    std::filesystem::create_directories(dir_.path() / "registry");
    const std::string garbage("[K]\n\"x\"=dword:1\n\x01\x02\0\xff garbage", 28);
    test::writeFile(hive(), garbage);
    RegistryKey key;
    EXPECT_EQ(key.open(kUser, "K"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(test::readFile(hive() + ".corrupt"), garbage);
    EXPECT_FALSE(std::filesystem::exists(hive()));

    // A second damaged file goes beside the first, and a commit starts afresh.
    test::writeFile(hive(), "not a hive");
    ASSERT_EQ(key.create(kUser, "K"), ERROR_SUCCESS);
    key.setDword("x", 5);
    ASSERT_EQ(key.close(), ERROR_SUCCESS);
    EXPECT_EQ(test::readFile(hive() + ".corrupt"), garbage);
    EXPECT_EQ(test::readFile(hive() + ".corrupt-2"), "not a hive");
    ASSERT_EQ(key.open(kUser, "K"), ERROR_SUCCESS);
    EXPECT_EQ(queryDword(key, "x"), 5u);
}

TEST_F(RegistryTest, CommitToAnUnusablePlaceFails) {
    test::writeFile(dir_.file("plain"), "a file, not a directory");
    setHiveFile(kUser, dir_.file("plain/user.reg"));
    RegistryKey key;
    EXPECT_NE(key.create(kUser, "K"), ERROR_SUCCESS);
    EXPECT_FALSE(key.isOpen());
    EXPECT_EQ(key.open(kUser, "K"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, RefusesBadKeyPaths) {
    RegistryKey key;
    for (const char* path : {"", "\\A", "A\\", "A\\\\B", "A\nB"})
        EXPECT_EQ(key.create(kUser, path), ERROR_INVALID_PARAMETER) << path;
}

TEST(RegistryLocation, UserHiveFollowsXdgConfigHomeThenHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(hiveFile(kUser), "/cfg/zkefx/registry/user.reg");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(hiveFile(kUser), "/home/u/.config/zkefx/registry/user.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(hiveFile(kUser), "/home/u/.config/zkefx/registry/user.reg");
    setHiveFile(kUser, "/elsewhere/user.reg");
    EXPECT_EQ(hiveFile(kUser), "/elsewhere/user.reg");
    setHiveFile(kUser, {});
    EXPECT_NE(hiveFile(RegistryRoot::LocalMachine).find("/registry/machine.reg"),
              std::string::npos);
    savedXdg ? ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

TEST(RegistryLocation, MachineHiveFollowsTheEnvironment) {
    const char* saved = std::getenv("ZKEFX_MACHINE_CONFIG_DIR");
    const std::string kept = saved ? saved : "";
    ::setenv("ZKEFX_MACHINE_CONFIG_DIR", "/tmp/zk-machine", 1);
    EXPECT_EQ(hiveFile(RegistryRoot::LocalMachine), "/tmp/zk-machine/registry/machine.reg");
    ::setenv("ZKEFX_MACHINE_CONFIG_DIR", "", 1);  // empty: the built-in directory
    EXPECT_NE(hiveFile(RegistryRoot::LocalMachine), "/registry/machine.reg");
    saved ? ::setenv("ZKEFX_MACHINE_CONFIG_DIR", kept.c_str(), 1)
          : ::unsetenv("ZKEFX_MACHINE_CONFIG_DIR");
}

}  // namespace
}  // namespace zk::win
