// `zkefx studio` refuses what it cannot serve before it listens: the same
// usage errors (exit 2) and failures (exit 1) as `zkefx render`.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hosts/cli/command.h"

namespace zk::studio {
namespace {

// Runs the built command in a temporary folder made anew for each test. Both configuration folders
// point inside it, so settings stored on the machine cannot change the outcome.
class StudioCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place; the real name can
        // be copied only after the call.
        char pattern[] = "/tmp/zkefx-studio-command-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    test::CommandResult studio(std::vector<std::string> args) {
        // Puts the subcommand first and keeps a browser from being opened, so the cases list only
        // what differs.
        args.insert(args.begin(), {"studio", "--no-browser"});
        return test::runCommand(ZKEFX_BINARY, args, folder_,
                                {"XDG_CONFIG_HOME=" + folder_ + "/config",
                                 "ZKEFX_MACHINE_CONFIG_DIR=" + folder_ + "/machine"});
    }
    std::string folder_;
};

TEST_F(StudioCommandTest, MistakesOnTheCommandLineAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                             // no effect
        {"--effect", "nosuch"},                         // unknown effect
        {"--effect", "lens", "--set", "Nosuch=1"},      // unknown property
        {"--effect", "lens", "--set", "Refraction=x"},  // bad value
        {"--effect", "lens", "--size", "0x10"},         // bad size
        {"--effect", "lens", "--port", "70000"},        // no such port
        {"--effect", "lens", "--frames", "0"},          // nothing to render
    };
    for (const auto& args : cases) {
        const test::CommandResult result = studio(args);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args) << result.err;
        // The address line must not have been printed, which shows that the mistake was found
        // before serving began.
        EXPECT_EQ(result.out.find("studio: http"), std::string::npos);
    }
}

TEST_F(StudioCommandTest, AnInputThatCannotBeReadOrATakenPortFails) {
    const test::CommandResult missing = studio({"--effect", "lens", "-i", folder_ + "/none.mkv"});
    EXPECT_EQ(missing.exitCode, 1) << missing.err;
    // The message has to name the file that could not be read.
    EXPECT_NE(missing.err.find("none.mkv"), std::string::npos);

    // A port another socket listens on.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so the system picks a free one and the test cannot collide with a
    // service already running.
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    // Reads back the port that was picked. It is in network byte order, hence ntohs.
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    const test::CommandResult busy = studio({"--effect", "lens", "--port", std::to_string(port)});
    // Closed only after the command has ended; any earlier, the port could be free again and the
    // command would start serving.
    close(taken);
    // Exit code 1, not 2: the port number itself is valid, unlike 70000 above, and only its use
    // fails.
    EXPECT_EQ(busy.exitCode, 1) << busy.err;
    EXPECT_NE(busy.err.find("127.0.0.1:" + std::to_string(port)), std::string::npos);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The desktop's opener is a script here: while the studio runs it keeps what
// it was handed, a copy of the page and its modes, every command line and
// every environment it can read, then ends the studio as Ctrl-C would.
TEST_F(StudioCommandTest, TheTokenNeverAppearsInACommandLineOrEnvironment) {
    const std::string bin = folder_ + "/bin";
    std::filesystem::create_directory(bin);
    const std::string seen = folder_ + "/seen";
    {
        std::ofstream opener(bin + "/xdg-open");
        opener << "#!/bin/sh\n"
               << "seen='" << seen << "'\n"
               << "printf '%s' \"$1\" > \"$seen.arg\"\n"
               << "cp \"$1\" \"$seen.page\"\n"
               << "stat -c %a \"$1\" > \"$seen.modes\"\n"
               << "stat -c %a \"$(dirname \"$1\")\" >> \"$seen.modes\"\n"
               << "cat /proc/[0-9]*/cmdline /proc/[0-9]*/environ > \"$seen.proc\" 2>/dev/null\n"
               << "kill -INT $PPID\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const test::CommandResult result =
        test::runCommand(ZKEFX_BINARY, {"studio", "--effect", "lens", "--size", "64x48"}, folder_,
                         {"XDG_CONFIG_HOME=" + folder_ + "/config",
                          "ZKEFX_MACHINE_CONFIG_DIR=" + folder_ + "/machine",
                          "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The address printed for the user holds the token.
    const size_t at = result.out.find("token=");
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string token = result.out.substr(at + 6, 32);
    ASSERT_EQ(token.size(), 32u);

    EXPECT_EQ(slurp(seen + ".proc").find(token), std::string::npos);
    const std::string handed = slurp(seen + ".arg");
    EXPECT_EQ(handed.find(token), std::string::npos) << handed;
    EXPECT_NE(slurp(seen + ".page").find("http://127.0.0.1:"), std::string::npos);
    EXPECT_NE(slurp(seen + ".page").find(token), std::string::npos);
    EXPECT_EQ(slurp(seen + ".modes"), "600\n700\n");
    // The page goes with the studio.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(handed).parent_path()));
}

// A studio killed in the middle of a render leaves no file anywhere; the page
// it handed the browser goes when the next studio starts.
TEST_F(StudioCommandTest, AStudioKilledDuringARenderLeavesNoFiles) {
    namespace fs = std::filesystem;
    const std::string bin = folder_ + "/bin", tmp = folder_ + "/tmp", runtime = folder_ + "/run";
    for (const std::string& dir : {bin, tmp, runtime}) fs::create_directory(dir);
    fs::permissions(runtime, fs::perms::owner_all);
    const auto writeOpener = [&](const std::string& body) {
        std::ofstream(bin + "/xdg-open") << "#!/usr/bin/env python3\n"
                                            "import os, re, signal, sys, time, urllib.request\n"
                                         << body;
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    };
    const char* path = std::getenv("PATH");
    const auto studioWithOpener = [&] {
        return test::runCommand(
            ZKEFX_BINARY,
            {"studio", "--effect", "lens", "--size", "64x48", "-o", "out.mkv", "--frames",
             "100000"},
            folder_,
            {"XDG_CONFIG_HOME=" + folder_ + "/config",
             "ZKEFX_MACHINE_CONFIG_DIR=" + folder_ + "/machine", "TMPDIR=" + tmp,
             "XDG_RUNTIME_DIR=" + runtime, "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
    };
    // Starts a render through the page's address, then kills the studio.
    writeOpener(
        "url = re.search(r'url=([^\"]+)\"', open(sys.argv[1]).read()).group(1)\n"
        "base, token = url.split('/?token=')\n"
        "urllib.request.urlopen(urllib.request.Request(base + '/api/render?token=' + token, "
        "data=b'', method='POST')).read()\n"
        "time.sleep(0.3)\n"
        "os.kill(os.getppid(), signal.SIGKILL)\n");
    const test::CommandResult killed = studioWithOpener();
    EXPECT_EQ(killed.exitCode, -1) << killed.err;
    EXPECT_TRUE(fs::is_empty(tmp));
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".out.mkv")) << entry.path();
    EXPECT_FALSE(fs::is_empty(runtime));  // the killed studio's page

    writeOpener("os.kill(os.getppid(), signal.SIGINT)\n");
    const test::CommandResult next = studioWithOpener();
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(fs::is_empty(runtime));
}

}  // namespace
}  // namespace zk::studio
