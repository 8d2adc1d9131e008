// Colour through a render, on clips made by the ffmpeg program: the output is
// tagged with the input's colours (or the guess made for an untagged input), its
// pictures show what the input's showed, deeper inputs come out at their depth,
// and alpha goes round the effects or is dropped with a note.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// What a file's first video stream says about its colours.
struct ColourTags {
    std::string pixelFormat, matrix, range, primaries, transfer, siting;
    bool operator==(const ColourTags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ColourTags& t) {
    return out << t.pixelFormat << " " << t.matrix << " " << t.range << " " << t.primaries << " "
               << t.transfer << " " << t.siting;
}

ColourTags probeColour(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
        throw std::runtime_error("cannot read " + path);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* p = format->streams[index]->codecpar;
    auto text = [](const char* name) { return std::string(name ? name : "?"); };
    ColourTags tags{text(av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format))),
                    text(av_color_space_name(p->color_space)),
                    text(av_color_range_name(p->color_range)),
                    text(av_color_primaries_name(p->color_primaries)),
                    text(av_color_transfer_name(p->color_trc)),
                    text(av_chroma_location_name(p->chroma_location))};
    avformat_close_input(&format);
    return tags;
}

class ColourTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string(FFMPEG_PROGRAM).empty())
            GTEST_SKIP() << "ffmpeg was not found when the build was configured";
        std::string pattern = (fs::temp_directory_path() / "zkefx-colour-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "config");
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    CommandResult zkefx(const std::vector<std::string>& args) const {
        return runCommand(ZKEFX_BINARY, args, dir_.string(),
                          {"XDG_CONFIG_HOME=" + (dir_ / "config").string()});
    }
    // The ffmpeg program, quiet; its standard output is the result's `out`.
    std::string ffmpeg(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-v", "error", "-nostdin", "-y"});
        const CommandResult r = runCommand(FFMPEG_PROGRAM, args, dir_.string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    // The first frame of `file` as RGB24 by FFmpeg's accurate conversion in `matrix`.
    std::string accurateRgb(const std::string& file, const std::string& matrix) const {
        return ffmpeg({"-i", file, "-frames:v", "1", "-vf",
                       "scale=in_color_matrix=" + matrix +
                           ":flags=accurate_rnd+full_chroma_int+bitexact,format=rgb24",
                       "-f", "rawvideo", "-"});
    }
    // FFmpeg's PSNR (the average over the planes) of `file` against `reference`.
    double psnr(const std::string& file, const std::string& reference) const {
        const CommandResult r = runCommand(
            FFMPEG_PROGRAM,
            {"-nostdin", "-i", file, "-i", reference, "-lavfi", "psnr", "-f", "null", "-"},
            dir_.string());
        const size_t at = r.err.find("average:");
        if (r.exitCode != 0 || at == std::string::npos) {
            ADD_FAILURE() << r.err;
            return 0;
        }
        return std::strtod(r.err.c_str() + at + 8, nullptr);
    }

    fs::path dir_;
};

void expectSuccess(const CommandResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Inside each bar (every pixel whose neighbours 4 pixels away on each side are
// the same colour in `reference`), `picture` is within `bound` of `reference`.
void expectBarsWithin(const std::string& picture, const std::string& reference, int width,
                      int bound) {
    ASSERT_EQ(picture.size(), reference.size());
    ASSERT_GT(picture.size(), 0u);
    const int height = static_cast<int>(reference.size() / 3 / width);
    auto at = [&](const std::string& p, int x, int y, int c) {
        return static_cast<int>(
            static_cast<uint8_t>(p[(static_cast<size_t>(y) * width + x) * 3 + c]));
    };
    int checked = 0, worst = 0;
    for (int y = 4; y + 4 < height; ++y)
        for (int x = 4; x + 4 < width; ++x) {
            bool flat = true;
            for (int c = 0; c < 3 && flat; ++c) {
                const int v = at(reference, x, y, c);
                flat = at(reference, x - 4, y, c) == v && at(reference, x + 4, y, c) == v &&
                       at(reference, x, y - 4, c) == v && at(reference, x, y + 4, c) == v;
            }
            if (!flat) continue;
            ++checked;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(at(picture, x, y, c) - at(reference, x, y, c)));
        }
    EXPECT_GT(checked, width * height / 3);
    EXPECT_LE(worst, bound);
}

TEST_F(ColourTest, OutputKeepsTheInputsColours) {
    struct Case {
        const char* name;
        const char* size;
        std::vector<std::string> tags;  // ffmpeg's options tagging the clip
        const char* scale;              // the bars' conversion to YUV
        const char* matrix;             // what a correct decode uses
        ColourTags written;
    };
    const Case cases[] = {
        {"bt709",
         "1280x720",
         {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"},
         "out_color_matrix=bt709",
         "bt709",
         {"yuv420p", "bt709", "tv", "bt709", "bt709", "left"}},
        // Untagged HD is BT.709, untagged SD BT.601 (625 lines at 576), as players take them.
        {"hd",
         "1280x160",
         {},
         "out_color_matrix=bt709",
         "bt709",
         {"yuv420p", "bt709", "tv", "bt709", "bt709", "left"}},
        {"sd",
         "352x288",
         {},
         "out_color_matrix=bt601",
         "bt601",
         {"yuv420p", "bt470bg", "tv", "bt470bg", "smpte170m", "left"}},
        {"full",
         "320x240",
         {"-color_range", "pc", "-colorspace", "bt709"},
         "out_range=full:out_color_matrix=bt709",
         "bt709",
         {"yuvj420p", "bt709", "pc", "smpte170m", "smpte170m", "left"}},
        {"bt2020",
         "640x360",
         {"-colorspace", "bt2020nc", "-color_primaries", "bt2020", "-color_trc", "bt2020-10"},
         "out_color_matrix=bt2020",
         "bt2020",
         {"yuv420p", "bt2020nc", "tv", "bt2020", "bt2020-10", "left"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = std::string(c.name) + ".mp4", out = std::string(c.name) + "_out.mp4";
        std::vector<std::string> make = {
            "-f",        "lavfi", "-i",  std::string("smptehdbars=size=") + c.size,
            "-frames:v", "2",     "-vf", std::string("scale=") + c.scale + ",format=yuv420p"};
        make.insert(make.end(), c.tags.begin(), c.tags.end());
        make.insert(make.end(), {"-c:v", "libx264", "-crf", "0", in});
        ffmpeg(make);
        expectSuccess(
            zkefx({"render", "--effect", "lens", "--set", "Enabled=0", "-i", in, "-o", out}));
        EXPECT_EQ(probeColour(path(out)), c.written);
        // The colours on a lossless copy, so that what is measured is the conversion.
        expectSuccess(zkefx(
            {"render", "--effect", "lens", "--set", "Enabled=0", "-i", in, "-o", "lossless.y4m"}));
        const int width = std::atoi(c.size);
        expectBarsWithin(accurateRgb("lossless.y4m", c.matrix), accurateRgb(in, c.matrix), width,
                         3);
        if (std::string(c.name) == "bt709") {
            // Against the input, both commands as they are: as close as FFmpeg's own
            // round trip through RGB (which FFmpeg 5.1 writes in BT.601 rows, 29 dB),
            // and close in itself; read as BT.601, the bars gave 29.4 dB.
            ffmpeg({"-i", in, "-vf", "format=bgr24,format=yuv420p", "ffmpeg.mp4"});
            const double ours = psnr(out, in);
            EXPECT_GE(ours, psnr("ffmpeg.mp4", in) - 0.5);
            EXPECT_GE(ours, 45.0);
        }
    }
}

TEST_F(ColourTest, ChromaSitingIsKept) {
    // H.264 sites 4:2:0 chroma at the left edge, JPEG at the centre.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "2", "-pix_fmt", "yuv420p",
            "-c:v", "libx264", "left.mp4"});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "2", "-pix_fmt", "yuvj420p",
            "-c:v", "mjpeg", "centre.avi"});
    for (const auto& [input, siting] : {std::pair{"left.mp4", "left"}, {"centre.avi", "center"}})
        for (const char* output : {"out.y4m", "out.mkv"}) {
            SCOPED_TRACE(std::string(input) + " to " + output);
            expectSuccess(zkefx({"render", "--effect", "lens", "-i", input, "-o", output}));
            EXPECT_EQ(probeColour(path(output)).siting, siting);
        }
}

TEST_F(ColourTest, DeeperVideoIsWrittenAtItsDepth) {
    for (const char* format : {"yuv420p10le", "yuv422p10le"}) {
        SCOPED_TRACE(format);
        ffmpeg({"-f", "lavfi", "-i", "smptehdbars=size=320x180", "-frames:v", "2", "-vf",
                std::string("scale=out_color_matrix=bt709,format=") + format, "-colorspace",
                "bt709", "-c:v", "libx264", "-crf", "0", "deep.mkv"});
        expectSuccess(zkefx({"render", "--effect", "lens", "--set", "Enabled=0", "-i", "deep.mkv",
                             "-o", "out.mkv"}));
        const ColourTags tags = probeColour(path("out.mkv"));
        EXPECT_EQ(tags.pixelFormat, format);
        EXPECT_EQ(tags.matrix, "bt709");
        expectSuccess(zkefx({"render", "--effect", "lens", "--set", "Enabled=0", "-i", "deep.mkv",
                             "-o", "lossless.y4m"}));
        EXPECT_EQ(probeColour(path("lossless.y4m")).pixelFormat, format);
        expectBarsWithin(accurateRgb("lossless.y4m", "bt709"), accurateRgb("deep.mkv", "bt709"),
                         320, 3);
    }
}

TEST_F(ColourTest, DeeperPictureIsWrittenAtItsDepth) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=48x32", "-frames:v", "1", "-pix_fmt", "rgb48be",
            "deep.png"});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=48x32", "-frames:v", "1", "-c:v", "ffv1",
            "-pix_fmt", "yuv420p10le", "deep.mkv"});
    for (const char* input : {"deep.png", "deep.mkv"}) {
        SCOPED_TRACE(input);
        expectSuccess(zkefx(
            {"render", "--effect", "lens", "--set", "Enabled=0", "-i", input, "-o", "out.png"}));
        EXPECT_EQ(probeColour(path("out.png")).pixelFormat, "rgb48be");
        // 8-bit JPEG takes no more.
        expectSuccess(zkefx({"render", "--effect", "lens", "-i", input, "-o", "out.jpg"}));
        EXPECT_EQ(probeColour(path("out.jpg")).pixelFormat, "yuvj444p");
    }
    const auto rgb = [&](const std::string& file) {
        return ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    };
    expectSuccess(zkefx(
        {"render", "--effect", "lens", "--set", "Enabled=0", "-i", "deep.png", "-o", "out.png"}));
    EXPECT_EQ(rgb("out.png"), rgb("deep.png"));
}

TEST_F(ColourTest, AlphaGoesRoundTheEffectOrIsDroppedWithANote) {
    // Alpha rising from left to right, over a picture the lens moves.
    const std::string picture =
        "testsrc2=size=64x48,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4'";
    ffmpeg({"-f", "lavfi", "-i", picture, "-frames:v", "1", "in.png"});
    ffmpeg({"-f", "lavfi", "-i", picture, "-frames:v", "3", "-c:v", "png", "in.mov"});
    auto alphaOf = [&](const std::string& file) {
        return ffmpeg(
            {"-i", file, "-vf", "alphaextract", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    };
    const std::string alpha = alphaOf("in.png");
    ASSERT_EQ(alpha.size(), 64u * 48u);

    expectSuccess(zkefx({"render", "--effect", "lens", "-i", "in.png", "-o", "out.png"}));
    EXPECT_EQ(probeColour(path("out.png")).pixelFormat, "rgba");
    EXPECT_EQ(alphaOf("out.png"), alpha);
    EXPECT_NE(ffmpeg({"-i", "out.png", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}),
              ffmpeg({"-i", "in.png", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}));
    expectSuccess(zkefx({"render", "--effect", "lens", "-i", "in.mov", "-o", "f_%d.png"}));
    EXPECT_EQ(alphaOf("f_3.png"), alpha);
    // A video whose encoder takes alpha (APNG's RGBA) keeps it in every frame.
    expectSuccess(zkefx({"render", "--effect", "lens", "-i", "in.mov", "-o", "out.apng"}));
    EXPECT_EQ(alphaOf("out.apng"), alpha + alpha + alpha);

    for (const char* output : {"out.jpg", "out.mp4"}) {
        const CommandResult r = zkefx({"render", "--effect", "lens", "-i", "in.png", "-o", output});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, std::string("zkefx: note: ") + output +
                             " cannot hold the input's alpha channel; it is dropped\n");
        EXPECT_TRUE(fs::exists(path(output)));
    }
}

}  // namespace
}  // namespace zk::test
