// The command under hostile conditions: damaged and odd hive files, outputs that
// cannot be published, leftover temporaries, oversized frames, signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "command.h"
#include "media_files.h"
#include "rename_watch.h"

// POSIX leaves the declaration of environ to the program. Background copies it to build the
// environment of its child.
extern char** environ;

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an error of its own.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) {
    // The stream is a temporary and closes at the end of the statement, so the whole text is in
    // the file before the next command starts.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

fs::perms permissionsOf(const fs::path& path) {
    // perms::all covers only the nine rwx bits, so set-id bits are cut off here. A test that cares
    // about those has to call stat itself.
    return fs::status(path).permissions() & fs::perms::all;
}

// Work files and configuration live in two separate folders. names() can therefore list everything
// a command left beside its output without hive or lock files mixed in.
class ReliabilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (fs::path* dir : {&dir_, &config_}) {
            std::string pattern = (fs::temp_directory_path() / "zkefx-rel-XXXXXX").string();
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            *dir = pattern;
        }
        // Made up front so that a test can plant a hive, a folder, a FIFO or a link at the hive's
        // path before any command has run.
        fs::create_directories(registry());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        fs::remove_all(config_);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }
    fs::path registry() const { return config_ / "zkefx" / "registry"; }
    fs::path hive() const { return registry() / "user.reg"; }
    std::string environment() const { return "XDG_CONFIG_HOME=" + config_.string(); }
    CommandResult zkefx(const std::vector<std::string>& args) const {
        return runCommand(ZKEFX_BINARY, args, dir_.string(), {environment()});
    }
    // Every name in the work folder, hidden ones and folders included.
    std::set<std::string> names() const {
        // The tests compare this set for equality, so a forgotten temporary fails them as surely
        // as a missing output. fs::relative follows links, but a link whose target does not exist
        // keeps its own name, which the tests with dangling links rely on.
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            found.insert(fs::relative(entry.path(), dir_).string());
        return found;
    }
    // The values must be whole hive lines, each with its own line end, as they are put straight
    // after the key's heading. Any hive that was there is replaced.
    void storeMaze(const std::string& values) const {
        writeText(hive(),
                  "[SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX\\Maze]\n" +
                      values);
    }

    fs::path dir_;
    fs::path config_;
};

// A command started in the background, with its exit awaited for a bounded time.
class Background {
  public:
    // The child's streams go to /dev/null, so no full pipe can stall it, but its messages are
    // lost. Tests that read messages use zkefx() and this class serves those that need a time
    // limit or a signal.
    Background(const std::vector<std::string>& args, const fs::path& workDir,
               const std::string& environment) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The folder changes in the child only, before the program is loaded. Relative file names
        // in args then mean files in the test's work folder, and the test process stays where it
        // is.
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        std::vector<std::string> all = {ZKEFX_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of `all`, so they are taken only after the last
        // insertion. A later growth of that vector would move the strings and leave argv dangling.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The test's own setting goes in and the inherited XDG_CONFIG_HOME is skipped, so the
        // child sees exactly one value. Everything else in the environment is passed on.
        std::vector<std::string> env = {environment};
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("XDG_CONFIG_HOME=")) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, ZKEFX_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A test that stops early still leaves no running child and no zombie. Once waitFor has
    // collected the exit, pid_ is -1 and nothing is killed, since the system may have given that
    // number to another process.
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int number) const { ::kill(pid_, number); }
    // Waits (at most `limit`) until the command waits in the open of a FIFO
    // for a writer; a slow start (a sanitizer build) must not have the signal
    // arrive before the command took its handlers.
    bool waitUntilWaitingOnAFifo(std::chrono::seconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        const std::string file = "/proc/" + std::to_string(pid_) + "/wchan";
        // The file is opened anew in each round, so each look sees the present state.
        // wait_for_partner is the Linux kernel function in which the open of a FIFO sleeps until
        // the other end is opened.
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(file);
            std::string waiting;
            if (in >> waiting && waiting == "wait_for_partner") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The exit status, or nothing when the command is still running after `limit`.
    std::optional<int> waitFor(std::chrono::seconds limit) {
        // Polls every 10 ms, because waitpid has no time limit of its own. The child is looked at
        // before the clock, so a limit of zero still makes one check and returns at once.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is collected now and its number is free for reuse, so the destructor
                // must not touch it.
                pid_ = -1;
                // A child ended by a signal yields -1, which no normal exit gives. This is how the
                // signal tests tell a command that handled the signal from one that was simply
                // killed.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    pid_t pid_ = -1;
};

// ---- stored settings -------------------------------------------------------

TEST_F(ReliabilityTest, WritersFailWhenTheHiveCannotBeStored) {
    fs::create_directory(hive());  // a folder where the hive file should be
    // Both input files are valid, so storing the hive is the only step of these commands that can
    // fail.
    writeText(path("in.ini"), "[NELM Video EFX Maze Filter]\nDivisions=12\n");
    writePng(path("in.png").string(), randomPicture(8, 6, 3));
    // Three separate ways into the hive: a direct commit, an import, and a commit that follows a
    // render.
    const std::vector<std::vector<std::string>> commands = {
        {"settings", "commit", "--effect", "maze", "--set", "Divisions=16"},
        {"settings", "import", "--effect", "maze", "in.ini"},
        {"render", "--effect", "maze", "-i", "in.png", "-o", "out.png", "--commit"},
    };
    for (const auto& args : commands) {
        const CommandResult r = zkefx(args);
        EXPECT_EQ(r.exitCode, 1) << args[1];
        EXPECT_NE(r.err.find(hive().string() + ": not a regular file"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(path("out.png")));  // nothing appears when the commit fails
    EXPECT_TRUE(fs::is_directory(hive()));
}

TEST_F(ReliabilityTest, ReadersWarnAboutADamagedHiveAndLeaveIt) {
    const std::string damaged = "[SOFTWARE\\NELM]\n\"Divisions\"=dword:zz\n";
    writeText(hive(), damaged);
    // Both commands only read the settings. They succeed in spite of the damage, and the bytes of
    // the hive must stay as they are with no .corrupt file made.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"settings", "show", "--effect", "maze"},
          {"render", "--effect", "maze", "--size", "16x16", "-o", "out.png"}}) {
        const CommandResult r = zkefx(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("warning: " + hive().string() + ":2: "), std::string::npos) << r.err;
    }
    EXPECT_EQ(readText(hive()), damaged);
    EXPECT_FALSE(fs::exists(hive().string() + ".corrupt"));

    // The first writer moves it aside and says where to.
    const CommandResult w = zkefx({"settings", "commit", "--effect", "maze"});
    EXPECT_EQ(w.exitCode, 0) << w.err;
    EXPECT_NE(w.err.find("moved to " + hive().string() + ".corrupt"), std::string::npos) << w.err;
    EXPECT_EQ(readText(hive().string() + ".corrupt"), damaged);
}

TEST_F(ReliabilityTest, DeepHiveIsRefusedWithItsLine) {
    std::string deep = "[k";
    for (int i = 0; i < 50000; ++i) deep += "\\k";
    writeText(hive(), deep + "]\n");
    const CommandResult r = zkefx({"settings", "show", "--effect", "maze"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find(hive().string() + ":1: not a registry hive"), std::string::npos) << r.err;
}

TEST_F(ReliabilityTest, FifoAtTheHiveBlocksNoCommand) {
    // Nobody ever opens the other end, so a plain open for reading would sleep for good. Each
    // command must notice that the path is not a regular file.
    ASSERT_EQ(::mkfifo(hive().c_str(), 0600), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"settings", "show", "--effect", "maze"},
          {"render", "--effect", "maze", "--size", "16x16", "-o", "out.png"},
          {"settings", "commit", "--effect", "maze"}}) {
        Background command(args, dir_, environment());
        const std::optional<int> status = command.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(status) << args[0] << " " << args[1] << " is blocked";
        // The two readers go on without a hive and succeed, while the commit has nowhere to store
        // and fails. For render, args[1] is --effect, which takes the 0 branch.
        EXPECT_EQ(*status, args[1] == "commit" ? 1 : 0) << args[1];
    }
}

TEST_F(ReliabilityTest, LinkedHiveStaysALinkAndALinkedLockIsRefused) {
    fs::create_directories(config_ / "dotfiles");
    // The target is relative to the link's own folder: from zkefx/registry two levels up is
    // config_, then dotfiles/zkefx.reg. It does not exist yet, so the commit has to create it
    // through the link.
    fs::create_symlink("../../dotfiles/zkefx.reg", hive());
    ASSERT_EQ(zkefx({"settings", "commit", "--effect", "maze", "--set", "Divisions=16"}).exitCode,
              0);
    EXPECT_TRUE(fs::is_symlink(hive()));
    EXPECT_NE(readText(config_ / "dotfiles" / "zkefx.reg").find("\"Divisions\"=dword:00000010"),
              std::string::npos);

    // Removes the link only. From here on the refusal can come from nothing but the lock.
    fs::remove(hive());
    fs::create_symlink(config_ / "victim", hive().string() + ".lock");
    const CommandResult r = zkefx({"settings", "commit", "--effect", "maze"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(".lock"), std::string::npos) << r.err;
    // Had the lock file been opened through the link, the target would have been created here.
    EXPECT_FALSE(fs::exists(config_ / "victim"));
}

TEST_F(ReliabilityTest, StoredValuesBeyondTheRangesRenderInBoundedTime) {
    // A loaded 2^31 - 1 wave steps and drops per frame would take hours.
    writeText(hive(),
              "[SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX\\Rain]\n"
              "\"Random Rain\"=dword:00000000\n\"Wave Speed\"=dword:7fffffff\n"
              "\"Density\"=dword:7fffffff\n");
    // Run in the background because a command that took the stored numbers literally would hang a
    // plain call. Here it fails the test after a minute.
    Background render(
        {"render", "--effect", "rain", "--size", "64x48", "--frames", "3", "-o", "out.png"}, dir_,
        environment());
    EXPECT_EQ(render.waitFor(std::chrono::seconds(60)), std::optional<int>(0));
}

TEST_F(ReliabilityTest, SettingsExportReplacesTheFileInOneStep) {
    // Over a file that holds the section already and another one: a kill at
    // any moment leaves the old file or the new one.
    writeText(path("look.ini"), "[Other]\nKept=1\n\n[NELM Video EFX Maze Filter]\nDivisions=3\n");
    CommandResult r;
    // Only renames that end at look.ini count; writing the file in place would give 0, and
    // replacing it once for each key would give more than 1.
    EXPECT_EQ(renamesInto(dir_, "look.ini",
                          [&] {
                              r = zkefx({"settings", "export", "--effect", "maze", "look.ini",
                                         "--set", "Divisions=12"});
                          }),
              1);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string text = readText(path("look.ini"));
    // The foreign section must come through unchanged and in its place, with the maze section
    // written over the old one and not added a second time.
    EXPECT_TRUE(text.starts_with("[Other]\nKept=1\n\n[NELM Video EFX Maze Filter]\n")) << text;
    EXPECT_NE(text.find("Divisions=12\n"), std::string::npos) << text;
}

TEST_F(ReliabilityTest, AnImportOfSomeKeysKeepsTheOthersAndSaysWhich) {
    // The hive starts with Divisions 30 (0x1e) and Center Break 1. The import file names only
    // Divisions, as 12, so the hive must end with 0x0c and the old Center Break.
    storeMaze("\"Divisions\"=dword:0000001e\n\"Center Break\"=dword:00000001\n");
    writeText(path("part.ini"), "[NELM Video EFX Maze Filter]\nDivisions=12\n");
    const CommandResult r = zkefx({"settings", "import", "--effect", "maze", "part.ini"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("part.ini has no "), std::string::npos) << r.err;
    // The warning uses the spelling of the ini file, CenterBreak, while the hive's value name has
    // a blank in it.
    EXPECT_NE(r.err.find("CenterBreak"), std::string::npos) << r.err;
    // Divisions was in the file, so naming it among the absent keys would be wrong.
    EXPECT_EQ(r.err.find("Divisions"), std::string::npos) << r.err;
    const std::string stored = readText(hive());
    EXPECT_NE(stored.find("\"Divisions\"=dword:0000000c"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"Center Break\"=dword:00000001"), std::string::npos) << stored;
}

TEST_F(ReliabilityTest, FailuresToStoreSayWhyInWords) {
    // The machine hive's name is a folder; the export's folder does not exist.
    fs::create_directories(config_ / "machine" / "registry" / "machine.reg");
    const std::vector<std::string> env = {
        environment(), "ZKEFX_MACHINE_CONFIG_DIR=" + (config_ / "machine").string()};
    // Setting and clearing the help path both write the machine hive, so the folder in its place
    // stops both.
    for (const auto& args : std::vector<std::vector<std::string>>{{"help-path", "set", "/tmp"},
                                                                  {"help-path", "clear"}}) {
        const CommandResult r = runCommand(ZKEFX_BINARY, args, dir_.string(), env);
        EXPECT_EQ(r.exitCode, 1) << args[1];
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        // A bare number tells the user nothing, so the text must hold the reason in words and not
        // the code. The same holds for the export below.
        EXPECT_EQ(r.err.find("error 29"), std::string::npos) << r.err;
    }
    const CommandResult r =
        zkefx({"settings", "export", "--effect", "maze", (dir_ / "none" / "x.ini").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("0x80004005"), std::string::npos) << r.err;
}

// ---- outputs ----------------------------------------------------------------

TEST_F(ReliabilityTest, FailedOutputLeavesNoSettingsGraphOrFrames) {
    // A file cannot be renamed over a folder, so this output can be rendered but not published.
    fs::create_directory(path("taken.png"));
    CommandResult r = zkefx({"render", "--effect", "maze", "--set", "Divisions=16", "--size",
                             "16x16", "-o", "taken.png", "--commit", "--save-graph", "look.zkg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("taken.png"), std::string::npos) << r.err;
    // The settings and the graph belong to the same outcome as the picture. If either were stored
    // before the picture was in place, one of these two checks would fail.
    EXPECT_FALSE(fs::exists(path("look.zkg")));
    EXPECT_FALSE(fs::exists(hive()));

    // A numbered output whose third name is taken publishes none of the five.
    fs::create_directory(path("f_03.png"));
    r = zkefx(
        {"render", "--effect", "maze", "--size", "16x16", "--frames", "5", "-o", "f_%02d.png"});
    EXPECT_EQ(r.exitCode, 1);
    // Numbering starts at 1, so f_01 and f_02 come before the taken name and must be gone again,
    // as must any hidden file.
    EXPECT_EQ(names(), (std::set<std::string>{"f_03.png", "taken.png"}));
}

TEST_F(ReliabilityTest, FilesThatWereThereComeBackWhenTheCommitFails) {
    writeText(path("f_01.png"), "old first");
    writeText(path("f_02.png"), "old second");
    writeText(path("look.zkg"), "old graph");
    // The commit cannot succeed, so the render has to undo outputs that it has already replaced.
    fs::create_directory(hive());
    // The graph file is one of the render's files: it comes back too.
    for (const char* graph : {"look.zkg", "new.zkg"}) {
        // Frames 1 and 2 replace old files and frame 3 is new. In the first round the graph
        // replaces a file too, in the second it is new. Replaced files must return with their old
        // text and new ones must vanish.
        const CommandResult r = zkefx({"render", "--effect", "maze", "--size", "16x16", "--frames",
                                       "3", "-o", "f_%02d.png", "--commit", "--save-graph", graph});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(readText(path("f_01.png")), "old first");
        EXPECT_EQ(readText(path("f_02.png")), "old second");
        EXPECT_EQ(readText(path("look.zkg")), "old graph");
        EXPECT_EQ(names(), (std::set<std::string>{"f_01.png", "f_02.png", "look.zkg"}));
    }
}

TEST_F(ReliabilityTest, ReplacedOutputsKeepTheirPermissionsButNotSetIdBits) {
    // One name for each kind of output: a single picture, a video and a numbered series. All three
    // must follow the same rule.
    for (const char* name : {"still.png", "clip.mkv", "seq_1.png"}) {
        writeText(path(name), "old");
        fs::permissions(path(name), fs::perms::owner_read | fs::perms::owner_write);
    }
    writeText(path("setid.png"), "old");
    // 06750 is the set-user and set-group bits on top of 0750. The mode is set after the text is
    // written, since a write to a file may clear those bits.
    ASSERT_EQ(::chmod(path("setid.png").c_str(), 06750), 0);
    for (const char* output : {"still.png", "clip.mkv", "seq_%d.png", "setid.png"}) {
        const CommandResult r =
            zkefx({"render", "--effect", "maze", "--size", "16x16", "--frames", "2", "-o", output});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    for (const char* name : {"still.png", "clip.mkv", "seq_1.png"}) {
        // Shows that the file really was replaced; otherwise unchanged permissions would prove
        // nothing.
        EXPECT_NE(readText(path(name)), "old") << name;
        EXPECT_EQ(permissionsOf(path(name)), fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(path("setid.png").c_str(), &st), 0);
    // The mask 07777 takes in the set-id bits, which permissionsOf drops. Of 06750 only 0750 may
    // remain.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(ReliabilityTest, TemporariesHaveNoNameWhileARenderWrites) {
    // While the video is written nothing appears beside it, so there is no name
    // that another process could replace with a link.
    Background render(
        {"render", "--effect", "rain", "--size", "320x240", "--frames", "400", "-o", "long.mkv"},
        dir_, environment());
    std::optional<int> status;
    int looks = 0, sightings = 0;
    // A limit of zero makes waitFor a single look without waiting, so the folder is listed again
    // and again while the child works.
    while (!(status = render.waitFor(std::chrono::seconds(0)))) {
        ++looks;
        for (const std::string& name : names()) {
            EXPECT_TRUE(name == "long.mkv" || name.starts_with(".long.mkv.zkefx-")) << name;
            if (name != "long.mkv") ++sightings;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(status, std::optional<int>(0));
    // A hidden name lives only for the instant of publishing, if at all.
    EXPECT_GT(looks, 10);
    EXPECT_LE(sightings, 2) << "a temporary name was seen in " << sightings << " of " << looks
                            << " looks";
    EXPECT_EQ(names(), (std::set<std::string>{"long.mkv"}));
}

TEST_F(ReliabilityTest, LeftoverTemporariesGoUnlessARenderOwnsThem) {
    // Left by a render that was killed: regular files of our naming pattern.
    writeText(path(".out.png.zkefx-Abc123"), "left behind");
    // Owned by a render that is still writing: its lock is held.
    writeText(path(".out.png.zkefx-Own456"), "being written");
    // flock works on a descriptor opened for reading. The lock belongs to this open file, so the
    // render, which opens the file separately, finds it taken until the close below.
    const int owned = ::open(path(".out.png.zkefx-Own456").c_str(), O_RDONLY);
    ASSERT_GE(owned, 0);
    ASSERT_EQ(::flock(owned, LOCK_EX), 0);
    // Not ours to judge: a link, and a name of another output.
    fs::create_symlink("victim", path(".out.png.zkefx-Lnk789"));
    writeText(path(".other.png.zkefx-Abc123"), "another output's");

    const CommandResult r =
        zkefx({"render", "--effect", "maze", "--size", "16x16", "-o", "out.png"});
    ::close(owned);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Of the four planted files only .out.png.zkefx-Abc123 may go: it matches this output and
    // nobody holds its lock.
    EXPECT_EQ(names(), (std::set<std::string>{"out.png", ".out.png.zkefx-Own456",
                                              ".out.png.zkefx-Lnk789", ".other.png.zkefx-Abc123"}));
    // The planted link was neither followed nor written through.
    EXPECT_FALSE(fs::exists(path("victim")));
}

TEST_F(ReliabilityTest, AKilledNumberedRenderLeavesNothingForTheNextOne) {
    // Beyond the first 128 frames a numbered render parks them under hidden names.
    Background render(
        {"render", "--effect", "maze", "--size", "16x16", "--frames", "100000", "-o", "f_%05d.png"},
        dir_, environment());
    // Counts hidden names that begin with .f_, which finished frames such as f_00001.png do not
    // match.
    const auto parked = [&] {
        int count = 0;
        for (const std::string& name : names()) count += name.starts_with(".f_");
        return count;
    };
    // Waits at most 2000 times 10 ms, about 20 seconds, for ten parked frames. That proves the
    // render is well into parking when it is stopped.
    for (int i = 0; i < 2000 && parked() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // SIGKILL cannot be caught, so the render gets no chance to tidy up and its parked files stay.
    render.signal(SIGKILL);
    // Collecting the child makes sure that it is gone, and the kernel has dropped its locks,
    // before the next render judges the leftovers.
    render.waitFor(std::chrono::seconds(5));
    ASSERT_GE(parked(), 10);

    // A render that parks files in the same folder keeps its own and another
    // live render's, which the test holds here.
    writeText(path(".zkefx-Live01.owner"), "");
    // The tag Live01 ties this frame to the owner file above. The frame itself is not locked, so
    // the lock on the owner file alone has to protect it.
    writeText(path(".f_99999.png.zkefx-Live01"), "a live render's frame");
    const int owner = ::open(path(".zkefx-Live01.owner").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(owner, LOCK_EX), 0);
    const CommandResult r = zkefx(
        {"render", "--effect", "maze", "--size", "16x16", "--frames", "2", "-o", "f_%05d.png"});
    ::close(owner);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // All parked files of the killed render are gone, along with any owner file of its own, and it
    // never published a frame.
    EXPECT_EQ(names(), (std::set<std::string>{"f_00001.png", "f_00002.png", ".zkefx-Live01.owner",
                                              ".f_99999.png.zkefx-Live01"}));
}

// ---- limits and options -----------------------------------------------------

// A PNG that names a frame of width × height but holds no picture data.
void writePngHeader(const fs::path& path, uint32_t width, uint32_t height) {
    // The CRC-32 that PNG requires, worked out bit by bit. 0u - (c & 1u) is all ones when the
    // lowest bit is set and 0 otherwise, so the polynomial is mixed in only then. A wrong sum
    // could get the file refused for damage and not for its size.
    const auto crc = [](const std::string& bytes) {
        uint32_t c = 0xffffffffu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores numbers with the highest byte first: 16000 is 0x3e80 and becomes 00 00 3e 80.
    const auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length counts the data alone, while the checksum covers the type and the data.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    // The length 5 is given because the string holds zero bytes, where a plain literal would end.
    // The bytes mean 8 bits per channel, RGB, and the standard compression, filter and no
    // interlacing.
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string idat("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);  // an empty zlib stream
    writeText(path, std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
                        chunk("IDAT", idat) + chunk("IEND", ""));
}

TEST_F(ReliabilityTest, FramesAboveThePixelLimitAreRefusedBeforeAllocation) {
    // 16000 x 16000 is 256000000 pixels, far above the default limit of 33554432, in a file of
    // well under a hundred bytes.
    writePngHeader(path("bomb.png"), 16000, 16000);
    writePng(path("small.png").string(), randomPicture(20, 20, 5));
    struct Case {
        // The options are added to a common render command, and `named` is a piece of text that
        // the error message must contain.
        std::vector<std::string> options;
        int exitCode;
        std::string named;
    };
    // A size given by option is a usage error and ends with 2; a file that is too large ends with
    // 1. 6000x6000 is 36000000 pixels, 11x10 is 110 against 100, and 20x20 is 400 against 399. For
    // bumpmap the 10x10 frame fits a limit of 100, so it is the 20x20 map that is refused.
    const Case cases[] = {
        {{"--effect", "maze", "-i", "bomb.png"}, 1, "bomb.png: 16000x16000 is more than 33554432"},
        {{"--effect", "maze", "--size", "6000x6000"}, 2, "--max-pixels"},
        {{"--effect", "maze", "-i", "small.png", "--max-pixels", "399"}, 1, "small.png: 20x20"},
        {{"--effect", "bumpmap", "--map", "small.png", "--size", "10x10", "--max-pixels", "100"},
         1,
         "small.png"},
        {{"--effect", "maze", "--size", "11x10", "--max-pixels", "100"}, 2, "11x10"},
        {{"--effect", "maze", "--max-pixels", "0"}, 2, "--max-pixels"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "-o", "out.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandResult r = zkefx(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.named << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(path("out.png")));
    // At the limit exactly: the picture's own size counts, not the wider rows a
    // decoder allocates for it.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--effect", "maze", "--size", "10x10", "--max-pixels", "100"},
             {"--effect", "maze", "-i", "small.png", "--max-pixels", "400"},
             {"--effect", "bumpmap", "--map", "small.png", "--size", "10x10", "--max-pixels",
              "400"}}) {
        std::vector<std::string> args = {"render", "-o", "out.png"};
        args.insert(args.end(), options.begin(), options.end());
        const CommandResult r = zkefx(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

TEST_F(ReliabilityTest, BenchFrameCountsBeyondItsBoundAreUsageErrors) {
    // The second count does not fit in 32 bits. It must get the same message as the first and not
    // wrap round to a small, allowed number.
    for (const char* frames : {"100000000", "999999999999"}) {
        const CommandResult r =
            zkefx({"bench", "--effect", "maze", "--size", "8x8", "--frames", frames});
        EXPECT_EQ(r.exitCode, 2) << frames << r.err;
        EXPECT_NE(r.err.find("at most 1000000 frames"), std::string::npos) << r.err;
    }
}

TEST_F(ReliabilityTest, OptionValuesAreReadStrictly) {
    // Doubled signs, a count too long for 64 bits and an exponent: a lenient number reader would
    // stop early or clamp, and then run with a value that nobody asked for.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--set", "Divisions=+-1"},
        {"--set", "Divisions=-+1"},
        {"--frames", "99999999999999999999999"},
        {"--frames", "1e3"},
        {"--size", "+-8x8"},
    };
    for (const auto& [option, value] : cases) {
        const CommandResult r =
            zkefx({"render", "--effect", "maze", "-o", "out.png", option, value});
        // The text looked for below is the part after the equals sign, +-1 for Divisions=+-1.
        // Without an equals sign, npos + 1 wraps to 0 and the whole value is used.
        EXPECT_EQ(r.exitCode, 2) << value << ": " << r.err;
        // The message quotes the value as given.
        EXPECT_NE(r.err.find(value.substr(value.find('=') + 1)), std::string::npos) << r.err;
    }
    EXPECT_EQ(zkefx({"bench", "--effect", "maze", "--frames", "99999999999999999999"}).exitCode, 2);
}

// ---- signals ----------------------------------------------------------------

TEST_F(ReliabilityTest, SignalsEndARenderPromptlyAndLeaveNothing) {
    for (const int number : {SIGINT, SIGTERM}) {
        // So many frames cannot be finished before the signal arrives, so the exit status is that
        // of an interrupted render.
        Background render({"render", "--effect", "rain", "--size", "640x480", "--frames", "100000",
                           "-o", "never.mkv"},
                          dir_, environment());
        // Gives the command time to install its handlers and start writing. A signal that came
        // earlier would kill it outright, and waitFor would then report -1.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        render.signal(number);
        // Ctrl-C ends with 130, as shells and ffmpeg report it; SIGTERM is a failure.
        EXPECT_EQ(render.waitFor(std::chrono::seconds(10)),
                  std::optional<int>(number == SIGINT ? 130 : 1))
            << number;
        // Neither the video nor a hidden temporary may remain, and the second round starts from
        // the same empty folder.
        EXPECT_EQ(names(), std::set<std::string>{}) << number;
    }
}

TEST_F(ReliabilityTest, SignalsEndACommandThatWaitsOnAFile) {
    // Opening a FIFO nobody writes waits for ever; the signal must still end it.
    ASSERT_EQ(::mkfifo(path("pipe.ini").c_str(), 0600), 0);
    // Two commands that read an ini file by different routes, as settings for a render and as an
    // import, and both get stuck in the open.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "--effect", "maze", "--settings", "pipe.ini", "-o",
                                   "out.png"},
          {"settings", "import", "--effect", "maze", "pipe.ini"}}) {
        Background command(args, dir_, environment());
        // Where the kernel does not say what a process waits for, the wait
        // just takes its time.
        command.waitUntilWaitingOnAFifo(std::chrono::seconds(3));
        command.signal(SIGTERM);
        // Status 1 means that the command ended by itself. Death by the signal's default action
        // would show as -1, and a command still stuck as no value at all.
        EXPECT_EQ(command.waitFor(std::chrono::seconds(10)), std::optional<int>(1)) << args[0];
    }
    EXPECT_FALSE(fs::exists(path("out.png")));
}

}  // namespace
}  // namespace zk::test
