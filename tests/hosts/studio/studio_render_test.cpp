// The studio's Render button goes through the command's render: a file's sound
// comes out with the rendered picture.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "hosts/studio/studio.h"
#include "tests/hosts/cli/command.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zk::studio {
namespace {

namespace fs = std::filesystem;

// Both tests call post and get on a Studio object directly and work in a fresh temporary
// directory. One makes a one-second clip with picture and tone, starts a render, polls until it is
// no longer running, then opens the result with libavformat to look for an audio stream. The other
// points three outputs into a folder that was never created and expects each button to be refused.
// The directory is removed on the last line, so an ASSERT that fails earlier leaves it behind for
// inspection.
TEST(StudioRender, TheRenderButtonKeepsTheSound) {
    const std::string ffmpeg = FFMPEG_PROGRAM;
    if (ffmpeg.empty()) GTEST_SKIP() << "the ffmpeg command is not installed";
    // mkdtemp overwrites the six X in place, so this must be a writable string; afterwards it
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "zkefx-studio-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const test::CommandResult made =
        test::runCommand(ffmpeg,
                         {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f",
                          "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v",
                          "libx264", "-c:a", "aac", "talk.mp4"},
                         dir.string());
    ASSERT_EQ(made.exitCode, 0) << made.err;

    StudioOptions options;
    options.effects = {{"lens", {}}};
    options.input = (dir / "talk.mp4").string();
    options.output = (dir / "out.mp4").string();
    options.openBrowser = false;
    {
        // The inner scope destroys the studio before the output file is opened below.
        Studio studio(options);
        ASSERT_EQ(studio.post("render", "").status, 202);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // This is a plain text search, so it relies on the reply having no space after the colon;
        // with one, the loop would end at once.
        while (studio.get("render").json.find("\"running\":true") != std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_NE(studio.get("render").json.find("\"error\":\"\""), std::string::npos)
            << studio.get("render").json;
    }

    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, options.output->c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    // The result is a stream index or a negative error code, so 0 is a valid find.
    EXPECT_GE(av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0), 0);
    avformat_close_input(&format);
    fs::remove_all(dir);
}

// Each button whose folder went away answers a sentence naming the file and
// writes nothing, not even the folder.
TEST(StudioButtons, AMissingFolderIsRefusedBeforeAnythingIsWritten) {
    std::string pattern = (fs::temp_directory_path() / "zkefx-studio-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern, gone = dir / "gone";
    StudioOptions options;
    options.effects = {{"aging", {}}, {"lens", {}}};
    options.size = {{64, 48}};
    options.output = (gone / "out.mp4").string();
    options.saveGraph = (gone / "look.zkg").string();
    options.exportSettings = gone.string();
    options.openBrowser = false;
    Studio studio(options);
    const struct {
        const char* button;
        fs::path file;
    } cases[] = {
        {"render", gone / "out.mp4"},
        {"save-graph", gone / "look.zkg"},
        {"export-settings", gone / "aging.ini"},
    };
    for (const auto& c : cases) {
        const ApiReply reply = studio.post(c.button, "{}");
        EXPECT_EQ(reply.status, 409) << c.button;
        EXPECT_EQ(Json::parse(reply.json).value("error", ""), c.file.string() + ": no such folder")
            << c.button;
    }
    // Checked after all three buttons, so a folder created by any one of them shows.
    EXPECT_FALSE(fs::exists(gone));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zk::studio
