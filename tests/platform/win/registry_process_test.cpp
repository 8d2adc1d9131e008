// Several processes committing to one hive at once, and a process killed while it
// commits. The committing processes are the helper program, started with an
// argument vector.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/win/hive.h"
#include "platform/win/registry.h"
#include "tests/platform/win/temp_dir.h"

extern char** environ;

namespace zk::win {
namespace {

// A helper process waiting for its start signal (the end of its standard input).
class Helper {
  public:
    Helper(const std::string& hive, const std::string& key, int count) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        startFd_ = fds[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        const std::string countText = std::to_string(count);
        std::vector<char*> argv = {const_cast<char*>(ZK_REGISTRY_HELPER),
                                   const_cast<char*>(hive.c_str()), const_cast<char*>(key.c_str()),
                                   const_cast<char*>(countText.c_str()), nullptr};
        const int rc =
            ::posix_spawn(&pid_, ZK_REGISTRY_HELPER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (rc != 0) throw std::runtime_error("posix_spawn");
    }
    ~Helper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (startFd_ >= 0) ::close(startFd_);
    }
    void start() {
        ::close(startFd_);
        startFd_ = -1;
    }
    // The exit status, or -signal when killed.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    void kill() { ::kill(pid_, SIGKILL); }

  private:
    pid_t pid_ = -1;
    int startFd_ = -1;
};

struct Committed {
    uint32_t value = 0;  // 0: nothing committed yet
    uint32_t check = ~0u;
};

Committed readCommitted(const std::string& key) {
    RegistryKey handle;
    Committed c;
    if (handle.open(RegistryRoot::CurrentUser, key) != ERROR_SUCCESS) return c;
    uint32_t size = 4;
    if (handle.queryValue("Value", nullptr, &c.value, &size) != ERROR_SUCCESS) return {};
    size = 4;
    handle.queryValue("Check", nullptr, &c.check, &size);
    return c;
}

class RegistryProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { setHiveFile(RegistryRoot::CurrentUser, hive_); }
    void TearDown() override { setHiveFile(RegistryRoot::CurrentUser, {}); }

    test::TempDir dir_;
    std::string hive_ = dir_.file("user.reg");
};

TEST_F(RegistryProcessTest, TwoProcessesCommittingAtOnceLoseNeither) {
    constexpr int kCommits = 500;
    Helper maze(hive_, "Filters\\Maze", kCommits);
    Helper tile(hive_, "Filters\\GlassTile", kCommits);
    maze.start();
    tile.start();
    EXPECT_EQ(maze.wait(), 0);
    EXPECT_EQ(tile.wait(), 0);
    for (const char* key : {"Filters\\Maze", "Filters\\GlassTile"}) {
        const Committed c = readCommitted(key);
        EXPECT_EQ(c.value, uint32_t{kCommits}) << key;
        EXPECT_EQ(c.check, ~uint32_t{kCommits}) << key;
    }
}

TEST_F(RegistryProcessTest, KillingACommittingProcessLeavesAReadableHive) {
    // A large hive makes each commit long enough to be interrupted part-way; its
    // key is written after the helper's, so a file cut short would lose values.
    constexpr size_t kBulkValues = 5000;
    {
        RegistryKey bulk;
        ASSERT_EQ(bulk.create(RegistryRoot::CurrentUser, "ZBulk"), ERROR_SUCCESS);
        for (size_t i = 0; i < kBulkValues; ++i)
            bulk.setString("Value " + std::to_string(i), std::string(40, 'x'));
        ASSERT_EQ(bulk.close(), ERROR_SUCCESS);
    }
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        deleteKey(RegistryRoot::CurrentUser, "Filters\\Rain");
        Helper helper(hive_, "Filters\\Rain", 0);
        helper.start();
        // Once this helper has committed, kill it at a random moment of a later commit.
        for (int waited = 0; readCommitted("Filters\\Rain").value == 0; ++waited) {
            ASSERT_LT(waited, 30000) << "the helper never committed";
            ::usleep(1000);
        }
        ::usleep(random() % 30000);
        helper.kill();
        EXPECT_EQ(helper.wait(), -SIGKILL);

        const auto hive = Hive::parse(test::readFile(hive_));
        ASSERT_TRUE(hive) << "round " << round;
        ASSERT_NE(hive->findKey("ZBulk"), nullptr);
        EXPECT_EQ(hive->findKey("ZBulk")->values().size(), kBulkValues);
        const Committed c = readCommitted("Filters\\Rain");
        EXPECT_GT(c.value, 0u);
        EXPECT_EQ(c.check, ~c.value);
    }
    EXPECT_FALSE(std::filesystem::exists(hive_ + ".corrupt"));

    // The next commit clears what the killed writers left behind.
    ASSERT_EQ(deleteKey(RegistryRoot::CurrentUser, "Filters\\Rain"), ERROR_SUCCESS);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find("user.reg.tmp"), std::string::npos)
            << entry.path();
}

}  // namespace
}  // namespace zk::win
