// The PNG map reader the plugins use gives the map FFmpeg's reader gives the
// command, for every kind of PNG; files that are not PNG are refused by name.
#include "hosts/cli/map_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hosts/common/host_graph.h"
#include "hosts/common/map_image.h"
#include "tests/hosts/cli/command.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

class MapImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zk-map-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 37 × 23 picture of ffmpeg's test source stored as a PNG of `pixelFormat`.
    std::string makePng(const std::string& pixelFormat) {
        const std::string path = (dir_ / (pixelFormat + ".png")).string();
        const CommandResult r =
            runCommand(FFMPEG_PROGRAM,
                       {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=37x23",
                        "-frames:v", "1", "-pix_fmt", pixelFormat, path},
                       dir_.string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    fs::path dir_;
};

// 8-bit PNGs give FFmpeg's bytes exactly. FFmpeg dithers 16-bit samples down
// to 8 bits; the PNG reader keeps their high byte, which is never more than one
// step from FFmpeg's.
TEST_F(MapImageTest, EveryKindOfPngGivesTheMapFfmpegGives) {
    struct Case {
        const char* format;
        int tolerance;
    };
    const Case cases[] = {{"rgb24", 0},   {"rgba", 0},     {"gray", 0},
                          {"ya8", 0},     {"pal8", 0},     {"monob", 0},
                          {"rgb48be", 1}, {"rgba64be", 1}, {"gray16be", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = makePng(c.format);
        const host::MapImage png = host::readPngMap(path);
        const cli::MapImage ffmpeg = cli::readMapImage(path);
        EXPECT_EQ(png.width, 37);
        EXPECT_EQ(png.height, 23);
        EXPECT_EQ(png.width, ffmpeg.width);
        EXPECT_EQ(png.height, ffmpeg.height);
        ASSERT_EQ(png.bytes.size(), ffmpeg.bytes.size());
        int worst = 0;
        for (size_t i = 0; i < png.bytes.size(); ++i)
            worst = std::max(worst, std::abs(png.bytes[i] - ffmpeg.bytes[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(MapImageTest, FilesThatAreNoPngAreRefusedByName) {
    const std::string missing = (dir_ / "none.png").string();
    const std::string text = (dir_ / "map.png").string();
    std::ofstream(text) << "not a picture";
    const std::string cut = (dir_ / "cut.png").string();
    const std::string whole = makePng("rgb24");
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    for (const std::string& path : {missing, text, cut}) {
        try {
            host::readPngMap(path);
            ADD_FAILURE() << path << " was read";
        } catch (const host::HostFailure& e) {
            EXPECT_NE(std::string(e.what()).find(path + ": "), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zk::test
