// Registry keys on hive files: values, snapshots and commits, damaged files.
#include "platform/win/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/platform/win/temp_dir.h"

namespace zk::win {
namespace {

// Checks registry keys through their handles and through the text of the hive file behind them.
// RegistryTest points the current user's hive into a temporary directory, and RegistryFileTest
// adds a record of the problems reported. The usual path is to create or open a key, set values on
// the handle, and close it, where the result tells whether the commit reached the file. The hive
// location and the problem handler are set by free functions and outlive a handle, so each fixture
// puts them back in TearDown. The RegistryLocation tests work on environment variables instead and
// restore those themselves.
constexpr auto kUser = RegistryRoot::CurrentUser;

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { setHiveFile(kUser, hive()); }
    // An empty path ends the redirection; otherwise later tests would keep using a directory that
    // belonged to this one.
    void TearDown() override { setHiveFile(kUser, {}); }
    // The registry folder is not created here, so the first commit has to make it.
    std::string hive() const { return dir_.file("registry/user.reg"); }

    test::TempDir dir_;
};

uint32_t queryDword(const RegistryKey& key, std::string_view name, int32_t* rc = nullptr) {
    // Prefilled with a number that no test stores, so a query that fails without touching the
    // buffer cannot pass for a stored value.
    uint32_t value = 0xdeadbeef;
    uint32_t size = 4;
    const int32_t r = key.queryValue(name, nullptr, &value, &size);
    if (rc) *rc = r;
    return value;
}

// Commits within a transaction are seen by the process at once and reach the
// file together at its commit; a transaction that goes without one stores nothing.
TEST_F(RegistryTest, ATransactionStoresItsCommitsTogetherOrNotAtAll) {
    // The first round leaves through continue, which destroys the transaction without a commit;
    // the second round commits it. The folder is removed at the start of each, so the second
    // cannot find anything from the first.
    for (const bool store : {false, true}) {
        std::filesystem::remove_all(dir_.file("registry"));
        RegistryTransaction transaction;
        for (const char* path : {"Software\\One", "Software\\Two"}) {
            RegistryKey key;
            ASSERT_EQ(key.create(kUser, path), ERROR_SUCCESS);
            key.setDword("Value", 7);
            ASSERT_EQ(key.close(), ERROR_SUCCESS);
        }
        ASSERT_EQ(deleteKey(kUser, "Software\\One"), ERROR_SUCCESS);
        RegistryKey seen;
        EXPECT_EQ(seen.open(kUser, "Software\\One"), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(seen.open(kUser, "Software\\Two"), ERROR_SUCCESS);
        EXPECT_EQ(queryDword(seen, "Value"), 7u);
        // The handles above already see the changes, but the file has no content before the
        // transaction commits.
        EXPECT_EQ(test::readFile(hive()), "");
        if (!store) continue;
        ASSERT_EQ(transaction.commit(), ERROR_SUCCESS);
        const std::string text = test::readFile(hive());
        // One was created and deleted inside the same transaction, so it must not show up in the
        // file at all.
        EXPECT_EQ(text.find("[Software\\One]"), std::string::npos) << text;
        EXPECT_NE(text.find("[Software\\Two]\n\"Value\"=dword:00000007"), std::string::npos)
            << text;
    }
    RegistryKey after;
    EXPECT_EQ(after.create(kUser, "Software\\Three"), ERROR_SUCCESS);  // no transaction now
    after.setDword("Value", 1);
    ASSERT_EQ(after.close(), ERROR_SUCCESS);
    EXPECT_NE(test::readFile(hive()).find("[Software\\Three]"), std::string::npos);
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
    // In the file a dword is eight hexadecimal digits, and quotes inside names or strings are
    // escaped with a backslash.
    EXPECT_NE(text.find("[Software\\Test]\n\"Effect Area Enabled\"=dword:fffffffe\n"
                        "\"Name\"=\"a \\\"b\\\"\"\n"),
              std::string::npos)
        << text;

    RegistryKey again;
    // Key paths and value names match without regard to case, so this spelling finds the key
    // created above.
    ASSERT_EQ(again.open(kUser, "SOFTWARE\\test"), ERROR_SUCCESS);
    uint32_t type = 0;
    char name[8] = {};
    uint32_t size = sizeof name;
    ASSERT_EQ(again.queryValue("NAME", &type, name, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Five characters, a "b", and the terminator.
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(name, "a \"b\"");
}

TEST_F(RegistryTest, QueryOffersExactlyTheGivenSize) {
    RegistryKey key;
    ASSERT_EQ(key.create(kUser, "K"), ERROR_SUCCESS);
    key.setString("Long", "hello");  // 6 bytes with the terminator
    key.setDword("Dword", 7);
    uint8_t buffer[4] = {9, 9, 9, 9};
    // Four bytes are offered for a value of six: the call reports the size needed and must not
    // copy a part of it.
    uint32_t size = 4;
    EXPECT_EQ(key.queryValue("Long", nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer[0], 9);  // untouched
    // A null buffer asks for the size alone, and that counts as success rather than as too little
    // room.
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
    // Both handles are created before either commits. If close wrote back the handle's whole
    // snapshot, closing b would wipe out the X that a had just stored; a commit has to merge its
    // own changes into the current file.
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
    // ASSERT macros return from the enclosing function, so the lambda must return void, and a
    // failure ends that thread's loop only.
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
        // Each thread stores 1 to 100 under its own key, so a final commit overwritten by the
        // other thread would show as a smaller number or a missing key.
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
        // This key gets no values and no explicit close, yet it must exist when P\Keep is opened
        // near the end.
        ASSERT_EQ(key.create(kUser, "P\\Keep"), ERROR_SUCCESS);
    }
    RegistryKey key;
    ASSERT_EQ(key.open(kUser, "P\\Q\\R"), ERROR_SUCCESS);
    EXPECT_EQ(key.deleteValue("a"), ERROR_SUCCESS);
    // The handle sees its own deletion before it is committed, so the second attempt finds
    // nothing.
    EXPECT_EQ(key.deleteValue("a"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.close(), ERROR_SUCCESS);
    ASSERT_EQ(key.open(kUser, "P\\Q\\R"), ERROR_SUCCESS);
    int32_t rc = 0;
    queryDword(key, "A", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(queryDword(key, "B"), 2u);
    key.close();

    // Deleting Q takes R below it along, while the sibling Keep stays.
    EXPECT_EQ(deleteKey(kUser, "P\\Q"), ERROR_SUCCESS);
    EXPECT_EQ(key.open(kUser, "P\\Q\\R"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.open(kUser, "P\\Keep"), ERROR_SUCCESS);
    EXPECT_EQ(deleteKey(kUser, "P\\Q"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DamagedHiveIsMovedAsideNeverOverwrittenAndCountsAsEmpty) {
    std::filesystem::create_directories(dir_.path() / "registry");
    // The length is given because the text contains a zero byte; without it the string would end
    // after 18 of the 28 bytes.
    const std::string garbage("[K]\n\"x\"=dword:1\n\x01\x02\0\xff garbage", 28);
    test::writeFile(hive(), garbage);
    std::vector<RegistryProblem> problems;
    // The handler holds a reference to the local vector, so it has to be removed before the test
    // returns.
    setRegistryProblemHandler([&](const RegistryProblem& p) { problems.push_back(p); });
    RegistryKey key;
    // A reader leaves the file alone and says where it stopped.
    EXPECT_EQ(key.open(kUser, "K"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(test::readFile(hive()), garbage);
    EXPECT_FALSE(std::filesystem::exists(hive() + ".corrupt"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, RegistryProblem::Kind::Read);
    EXPECT_NE(problems[0].message.find(hive() + ":3: "), std::string::npos) << problems[0].message;

    // A writer moves it aside, says so, and starts afresh.
    ASSERT_EQ(key.create(kUser, "K"), ERROR_SUCCESS);
    EXPECT_EQ(test::readFile(hive() + ".corrupt"), garbage);
    EXPECT_EQ(problems.back().kind, RegistryProblem::Kind::MovedAside);
    EXPECT_NE(problems.back().message.find(hive() + ".corrupt"), std::string::npos);

    // A second damaged file goes beside the first.
    test::writeFile(hive(), "not a hive");
    key.setDword("x", 5);
    ASSERT_EQ(key.close(), ERROR_SUCCESS);
    setRegistryProblemHandler({});
    EXPECT_EQ(test::readFile(hive() + ".corrupt"), garbage);
    EXPECT_EQ(test::readFile(hive() + ".corrupt-2"), "not a hive");
    ASSERT_EQ(key.open(kUser, "K"), ERROR_SUCCESS);
    EXPECT_EQ(queryDword(key, "x"), 5u);
}

TEST_F(RegistryTest, CommitToAnUnusablePlaceFails) {
    // A regular file stands where the hive's folder would be, so the folder cannot be created.
    // Creating a key fails and leaves the handle closed, while a reader simply finds no such key.
    test::writeFile(dir_.file("plain"), "a file, not a directory");
    setHiveFile(kUser, dir_.file("plain/user.reg"));
    RegistryKey key;
    EXPECT_NE(key.create(kUser, "K"), ERROR_SUCCESS);
    EXPECT_FALSE(key.isOpen());
    EXPECT_EQ(key.open(kUser, "K"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, RefusesBadKeyPaths) {
    RegistryKey key;
    // The empty path and the stray backslashes each give an empty key name, and a line break would
    // split the bracketed header line in the hive file.
    for (const char* path : {"", "\\A", "A\\", "A\\\\B", "A\nB"})
        EXPECT_EQ(key.create(kUser, path), ERROR_INVALID_PARAMETER) << path;
}

TEST(RegistryLocation, UserHiveFollowsXdgConfigHomeThenHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the first setenv, since changing the environment may invalidate what getenv
    // returned. Afterwards the pointers serve only to tell whether a variable was set.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(hiveFile(kUser), "/cfg/zkefx/registry/user.reg");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative XDG_CONFIG_HOME is treated as if it were unset, so the path falls back to .config
    // under HOME.
    EXPECT_EQ(hiveFile(kUser), "/home/u/.config/zkefx/registry/user.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(hiveFile(kUser), "/home/u/.config/zkefx/registry/user.reg");
    // A path set explicitly wins over the environment until it is cleared.
    setHiveFile(kUser, "/elsewhere/user.reg");
    EXPECT_EQ(hiveFile(kUser), "/elsewhere/user.reg");
    setHiveFile(kUser, {});
    EXPECT_NE(hiveFile(RegistryRoot::LocalMachine).find("/registry/machine.reg"),
              std::string::npos);
    // A variable that was unset before has to be unset again; setting it to an empty string would
    // be a different state for later tests.
    savedXdg ? ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

TEST(RegistryLocation, MachineHiveFollowsTheEnvironment) {
    const char* saved = std::getenv("ZKEFX_MACHINE_CONFIG_DIR");
    const std::string kept = saved ? saved : "";
    ::setenv("ZKEFX_MACHINE_CONFIG_DIR", "/tmp/zk-machine", 1);
    EXPECT_EQ(hiveFile(RegistryRoot::LocalMachine), "/tmp/zk-machine/registry/machine.reg");
    ::setenv("ZKEFX_MACHINE_CONFIG_DIR", "", 1);  // empty: the built-in directory
    // Joining the empty value as it stands would put the hive at the root of the file system.
    EXPECT_NE(hiveFile(RegistryRoot::LocalMachine), "/registry/machine.reg");
    saved ? ::setenv("ZKEFX_MACHINE_CONFIG_DIR", kept.c_str(), 1)
          : ::unsetenv("ZKEFX_MACHINE_CONFIG_DIR");
}

}  // namespace
}  // namespace zk::win

namespace zk::win {
namespace {

// Hive files that are not what they should be: every commit fails with a message
// naming the file, nothing blocks, and links are written through, not replaced.
class RegistryFileTest : public RegistryTest {
  protected:
    void SetUp() override {
        // The base class redirects the hive first. The folder is then made here because the tests
        // place FIFOs, links and directories at the hive's path before any commit could create it.
        RegistryTest::SetUp();
        std::filesystem::create_directories(dir_.path() / "registry");
        setRegistryProblemHandler([this](const RegistryProblem& p) { problems_.push_back(p); });
    }
    void TearDown() override {
        // The handler captures this, so it must be gone before the fixture is destroyed.
        setRegistryProblemHandler({});
        RegistryTest::TearDown();
    }
    // Returns the first failure, from create or from close. ERROR_SUCCESS is zero, so any other
    // code leaves early.
    int32_t commitOne() {
        RegistryKey key;
        if (const int32_t rc = key.create(kUser, "K")) return rc;
        key.setDword("x", 7);
        return key.close();
    }
    // Searches everything collected since SetUp, not just the latest problem, so in a test with
    // several commits a match may come from an earlier one.
    bool reported(RegistryProblem::Kind kind, const std::string& part) const {
        for (const RegistryProblem& p : problems_)
            if (p.kind == kind && p.message.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<RegistryProblem> problems_;
};

TEST_F(RegistryFileTest, HiveThatIsNoRegularFileIsRefusedWithoutWaiting) {
    // A FIFO would block an open for reading until a writer came; a directory reads
    // as an error. Both are reported, and nothing is stored in their place.
    ASSERT_EQ(::mkfifo(hive().c_str(), 0600), 0);
    RegistryKey key;
    EXPECT_NE(key.open(kUser, "K"), ERROR_SUCCESS);
    EXPECT_TRUE(reported(RegistryProblem::Kind::Read, hive() + ": not a regular file"));
    EXPECT_NE(commitOne(), ERROR_SUCCESS);
    EXPECT_TRUE(reported(RegistryProblem::Kind::Commit, hive()));
    std::filesystem::remove(hive());

    std::filesystem::create_directory(hive());
    EXPECT_NE(commitOne(), ERROR_SUCCESS);
    EXPECT_TRUE(reported(RegistryProblem::Kind::Commit, "cannot store settings in " + hive()));
    // The directory must still be there: it is not moved aside or replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(hive()));
}

TEST_F(RegistryFileTest, LockThatIsAFifoOrALinkIsRefused) {
    // A commit takes its lock through a file named after the hive with .lock added, and opening a
    // FIFO there must neither hang nor count as a lock.
    ASSERT_EQ(::mkfifo((hive() + ".lock").c_str(), 0600), 0);
    EXPECT_NE(commitOne(), ERROR_SUCCESS);
    EXPECT_TRUE(reported(RegistryProblem::Kind::Commit, hive() + ".lock"));
    std::filesystem::remove(hive() + ".lock");

    // A planted link would make the lock create or truncate a file elsewhere.
    const std::string victim = dir_.file("victim");
    std::filesystem::create_symlink(victim, hive() + ".lock");
    EXPECT_NE(commitOne(), ERROR_SUCCESS);
    // The link points at a name that does not exist, so following it while creating the lock would
    // make the file appear.
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_FALSE(std::filesystem::exists(hive()));
}

TEST_F(RegistryFileTest, LinkedHiveStaysALinkAndItsTargetIsWritten) {
    const std::string target = dir_.file("elsewhere/real.reg");
    std::filesystem::create_directories(dir_.path() / "elsewhere");
    // The relative target is resolved from the registry folder, where the link lives, not from the
    // working directory. The first commit has to create the target through it.
    std::filesystem::create_symlink("../elsewhere/real.reg", hive());  // dangling at first
    ASSERT_EQ(commitOne(), ERROR_SUCCESS);
    ASSERT_EQ(commitOne(), ERROR_SUCCESS);  // once more through the existing target
    EXPECT_TRUE(std::filesystem::is_symlink(hive()));
    EXPECT_NE(test::readFile(target).find("\"x\"=dword:00000007"), std::string::npos);
    RegistryKey key;
    ASSERT_EQ(key.open(kUser, "K"), ERROR_SUCCESS);
    EXPECT_EQ(queryDword(key, "x"), 7u);
}

TEST_F(RegistryFileTest, ReadOnlyFolderFailsTheCommitAndSaysWhy) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_EQ(commitOne(), ERROR_SUCCESS);
    const std::string before = test::readFile(hive());
    // Without write permission the folder can still be searched and its files read, so the key
    // opens normally and the failure comes at close.
    std::filesystem::permissions(dir_.path() / "registry", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_exec);
    RegistryKey key;
    ASSERT_EQ(key.open(kUser, "K"), ERROR_SUCCESS);
    key.setDword("x", 8);
    EXPECT_EQ(key.close(), ERROR_ACCESS_DENIED);
    // Given back before the checks, so that a failed one cannot leave behind a folder whose files
    // cannot be deleted.
    std::filesystem::permissions(dir_.path() / "registry", std::filesystem::perms::owner_all);
    EXPECT_TRUE(reported(RegistryProblem::Kind::Commit, hive()));
    // The failed commit must leave the earlier content byte for byte as it was, with x still 7.
    EXPECT_EQ(test::readFile(hive()), before);
}

}  // namespace
}  // namespace zk::win
