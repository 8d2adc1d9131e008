/*
 * Puts picture sequences on disk and runs the zkefx program over them, giving the reference frames
 * that another host's output is compared with. Frames travel as numbered PNG files in a TempDir:
 * zkefxRender writes its input there, runs the program in that folder and reads the results back
 * by the same numbering. The TempDir must outlive every use of its files, because its destructor
 * deletes the folder. The random frames depend only on size and seed, so a failing case can be
 * repeated.
 */
#include "tests/hosts/frei0r/host_media.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace zk::test {
namespace {

// File numbers start at 1: index 0 with prefix "in" gives in_0001.png, which the pattern
// in_%04d.png matches.
std::string numbered(const std::string& prefix, size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "_%04zu.png", index + 1);
    return prefix + name;
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp writes the unique name over the six X's in place, so it needs a string of its own
    // that can be changed.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zkefx-plugin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code remove_all reports failure without throwing a filesystem error, which
    // must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void writeFrames(const TempDir& dir, const std::string& prefix,
                 const std::vector<Picture>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) writePng(dir.path(numbered(prefix, i)), frames[i]);
}

std::vector<Picture> readFrames(const TempDir& dir, const std::string& prefix, size_t count) {
    std::vector<Picture> frames;
    for (size_t i = 0; i < count; ++i) frames.push_back(readPicture(dir.path(numbered(prefix, i))));
    return frames;
}

std::vector<Picture> zkefxRender(const TempDir& dir, const std::vector<Picture>& frames,
                                 const std::vector<std::string>& args) {
    // The prefix zkin keeps these files apart from frames the caller has already written to the
    // same folder as "in".
    writeFrames(dir, "zkin", frames);
    std::vector<std::string> all = {"render"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"-i", "zkin_%04d.png", "-o", "zkout_%04d.png", "--frames",
                           std::to_string(frames.size())});
    // The program gets a configuration folder of its own, so settings stored by the user do not
    // change the reference.
    std::filesystem::create_directories(dir.path("config"));
    const CommandResult r =
        runCommand(ZKEFX_BINARY, all, dir.dir(), {"XDG_CONFIG_HOME=" + dir.path("config")});
    EXPECT_EQ(r.exitCode, 0) << "zkefx " << testing::PrintToString(all) << "\n" << r.err;
    // After a failure the output files may not exist, so nothing is read and the caller gets an
    // empty list.
    if (r.exitCode != 0) return {};
    return readFrames(dir, "zkout", frames.size());
}

// Empty in a normal build. reportRaces matters only when a sanitizer runtime is preloaded; false
// silences its race reports.
std::vector<std::string> pluginLoaderEnvironment(bool reportRaces) {
    std::vector<std::string> env;
#ifdef ZK_SANITIZER_RUNTIME
    env.push_back(std::string("LD_PRELOAD=") + ZK_SANITIZER_RUNTIME);
    // The outside program's own allocations are not this project's to check.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    if (!reportRaces) env.push_back("TSAN_OPTIONS=report_bugs=0");
#else
    (void)reportRaces;
#endif
    return env;
}

std::vector<Picture> randomFrames(int width, int height, size_t count, uint32_t seed) {
    std::vector<Picture> frames;
    for (size_t i = 0; i < count; ++i)
        frames.push_back(randomPicture(width, height, seed + static_cast<uint32_t>(i)));
    return frames;
}

}  // namespace zk::test
