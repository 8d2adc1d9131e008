// The zkefx command run as a program on small files in a temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "command.h"
#include "effects/bumpmap/bumpmap_effect.h"
#include "effects/maze/maze_settings.h"
#include "media_files.h"
#include "module/class_table.h"
#include "tests/support/test_frames.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh working folder and runs the command in it, so the relative names in the
// arguments are the files that path() and files() look at afterwards.
class ZkefxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string,
        // and it holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "zkefx-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Kept outside dir_, so that settings stored by the command never appear in what files()
        // returns.
        pattern = (fs::temp_directory_path() / "zkefx-config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        config_ = pattern;
    }
    void TearDown() override {
        fs::remove_all(dir_);
        fs::remove_all(config_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    CommandResult zkefx(const std::vector<std::string>& args) const {
        // Each test has a user configuration of its own, so stored settings of the
        // machine's user never reach the command, and the test's never stay.
        return runCommand(ZKEFX_BINARY, args, dir_.string(),
                          {"XDG_CONFIG_HOME=" + config_.string()});
    }
    // Names of the files in the folder (hidden temporary files included).
    std::set<std::string> files() const {
        std::set<std::string> names;
        // Names are relative and include subfolders, as in "demo/maze.mp4". Folders themselves are
        // not listed.
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir_).string());
        return names;
    }
    // Writes a random picture as `name` and returns it.
    Picture inputPng(const std::string& name, int width, int height, uint32_t seed = 7) const {
        // The picture in memory is returned so that tests can compare against the pixels
        // themselves, without relying on the PNG being read back.
        Picture picture = randomPicture(width, height, seed);
        writePng(path(name), picture);
        return picture;
    }

    fs::path dir_;
    fs::path config_;  // XDG_CONFIG_HOME of the command
};

// The exit code alone would not do: a put that was clamped still exits with 0 but prints a
// warning. Requiring an empty error stream makes such a run fail here.
void expectSuccess(const CommandResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// The picture laid bottom-up as the effects see it (BGR, buffer row 0 = bottom line).
TestFrame toFrame(const Picture& in) {
    TestFrame frame(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const uint8_t* rgb = in.at(x, y);
            uint8_t* bgr = frame.pixel(x, in.height - 1 - y);
            bgr[0] = rgb[2], bgr[1] = rgb[1], bgr[2] = rgb[0];
        }
    return frame;
}

// The exact inverse of toFrame, so a picture taken through both comes back unchanged and any
// difference in a test comes from the effects.
Picture toPicture(TestFrame& frame) {
    Picture out{frame.width(), frame.height(), {}};
    // The cast comes first so that the whole product is computed in size_t rather than int.
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* bgr = frame.pixel(x, out.height - 1 - y);
            uint8_t* rgb = out.at(x, y);
            rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
        }
    return out;
}

// Looks the property up by name in the effect's own descriptor, so one helper serves every effect
// without its property constants.
void put(Effect& e, std::string_view property, int32_t value) {
    e.put(e.descriptor().findProperty(property), value);
}

// One link of a chain. The default configure does nothing, so a stage that names only its effect
// runs with default settings and can be called without a check.
struct LibraryStage {
    std::string effect;
    std::function<void(Effect&)> configure = [](Effect&) {};
};

// What the effect library makes of `in` through `stages` in order, each set up
// as a connected filter is: input size, the caller's puts, the generator's seed,
// then streaming.
Picture libraryRender(const Picture& in, const std::vector<LibraryStage>& stages,
                      uint32_t seed = kDefaultGeneratorSeed) {
    TestFrame frame = toFrame(in);
    for (const LibraryStage& stage : stages) {
        std::unique_ptr<Effect> effect = findFilter(stage.effect)->create();
        // The size goes in before the puts because the limits of the area edges depend on it: on a
        // picture 40 wide, Right=1000 ends up as 40.
        effect->connectInput(in.width, in.height);
        stage.configure(*effect);
        // Effects without a generator are skipped; the others all get the same seed, whatever
        // their place in the chain.
        if (effect->hasGenerator()) effect->seedGenerator(seed);
        effect->startStreaming();
        // Each stage writes to a frame of its own, so an effect never reads pixels it has already
        // changed. The result then becomes the next stage's input.
        TestFrame target(in.width, in.height);
        effect->transform24(frame.view(), target.view());
        effect->stopStreaming();
        frame = target;
    }
    return toPicture(frame);
}

// A single maze with the default generator seed, the expected picture for the command's one-effect
// renders.
Picture libraryMaze(const Picture& in, const std::function<void(Effect&)>& configure) {
    return libraryRender(in, {{"maze", configure}});
}

// A disabled effect passes its input through, so a difference here can only come from how the
// command reads, lays out or writes pictures. The 37 pixels take 111 bytes, which is not a
// multiple of four.
TEST_F(ZkefxTest, DisabledMazeWritesBackThePngPixels) {
    // An odd width gives rows with fill bytes.
    const Picture in = inputPng("in.png", 37, 23);
    expectSuccess(zkefx(
        {"render", "--effect", "maze", "--set", "Enabled=0", "-i", "in.png", "-o", "out.png"}));
    EXPECT_EQ(readPicture(path("out.png")), in);
}

// The command gives the bytes of the library for the same picture and puts, so
// the picture's bottom line reaches the effects as buffer row 0.
TEST_F(ZkefxTest, RenderedPngEqualsTheLibrarysFrame) {
    struct Case {
        std::vector<std::string> options;
        std::function<void(Effect&)> configure;
    };
    // The second case also covers property names typed in another case and a boolean given as a
    // word. The third shows that --area stands for four edge puts plus switching the area on.
    const Case cases[] = {
        {{}, [](Effect&) {}},
        {{"--set", "divisions=3", "--set", "CENTERBREAK=false"},
         [](Effect& e) {
             e.put(kMazeDivisions, 3);
             e.put(kMazeCenterBreak, 0);
         }},
        {{"--area", "5,2,30,17", "--set", "Divisions=5"},
         [](Effect& e) {
             // The far edges are put before the near ones, the order that also works when Left
             // lies past the default Right.
             e.put(kMazeRight, 30), e.put(kMazeBottom, 17), e.put(kMazeLeft, 5), e.put(kMazeTop, 2);
             e.put(kMazeEffectAreaEnabled, 1);
             e.put(kMazeDivisions, 5);
         }},
    };
    const Picture in = inputPng("in.png", 41, 26);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "--effect", "maze",   "-i",
                                         "in.png", "-o",       "out.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        expectSuccess(zkefx(args));
        const Picture expected = libraryMaze(in, c.configure);
        // Without this the comparison below could pass with both sides leaving the picture alone.
        EXPECT_NE(expected, in);
        EXPECT_EQ(readPicture(path("out.png")), expected) << ::testing::PrintToString(c.options);
    }
}

// The pixels that change are exactly those of the rectangle, counted from the
// picture's top line; the bottom band shows that buffer row 0 is the bottom line.
TEST_F(ZkefxTest, AreaChangesExactlyItsRectangle) {
    constexpr int W = 40, H = 30;
    struct Rect {
        int left, top, right, bottom;
    };
    const Rect rects[] = {
        {0, H - 6, W, H},  // the picture's bottom band: buffer rows 0 to 5
        {12, 3, 31, 21},   // Left beyond the default Right: the put order matters
        {0, 0, W, H},      // the whole frame
        {33, 0, 40, 9},    // touching the top right corner
    };
    const Picture in = inputPng("in.png", W, H);
    for (const Rect& r : rects) {
        const std::string area = std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                 std::to_string(r.right) + "," + std::to_string(r.bottom);
        expectSuccess(zkefx({"render", "--effect", "maze", "--set", "Divisions=7", "--area", area,
                             "-i", "in.png", "-o", "out.png"}));
        const Picture out = readPicture(path("out.png"));
        // Starts inside out, at {40, 30, 0, 0}, so the first changed pixel sets all four edges. If
        // nothing changes it stays that way and cannot match any of the rectangles.
        Rect changed{W, H, 0, 0};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!std::equal(in.at(x, y), in.at(x, y) + 3, out.at(x, y))) {
                    changed.left = std::min(changed.left, x);
                    changed.top = std::min(changed.top, y);
                    // The + 1 turns the last changed column into an exclusive edge: a change in
                    // column 30 gives right = 31.
                    changed.right = std::max(changed.right, x + 1);
                    changed.bottom = std::max(changed.bottom, y + 1);
                }
        // What is compared is the bounding box of the changes. Each outer line and column of the
        // rectangle needs at least one changed pixel, while pixels further in may keep their
        // colour.
        EXPECT_EQ(changed.left, r.left) << area;
        EXPECT_EQ(changed.top, r.top) << area;
        EXPECT_EQ(changed.right, r.right) << area;
        EXPECT_EQ(changed.bottom, r.bottom) << area;
    }
}

TEST_F(ZkefxTest, EdgesInAnyOrderAndEnumerationNamesReachWhatIsAsked) {
    inputPng("in.png", 40, 30);
    const auto render = [&](const std::string& effect, std::vector<std::string> sets) {
        std::vector<std::string> args = {"render", "--effect", effect,   "-i",
                                         "in.png", "-o",       "out.png"};
        // Every setting becomes a --set of its own in the order given, so the caller controls the
        // order in which the edges arrive.
        for (const std::string& set : sets) args.insert(args.end(), {"--set", set});
        expectSuccess(zkefx(args));
        return readPicture(path("out.png")).rgb;
    };
    // The reference render gives the far edges first. The two renders below must reach the same
    // area from other orders.
    const std::vector<uint8_t> area = render("maze", {"Divisions=7", "EffectAreaEnabled=1",
                                                      "Right=31", "Bottom=21", "Left=12", "Top=3"});
    // Near edges first, past the default far edges; an edge given twice counts its last value.
    EXPECT_EQ(render("maze", {"Divisions=7", "EffectAreaEnabled=1", "Left=12", "Top=3", "Right=31",
                              "Bottom=21"}),
              area);
    EXPECT_EQ(render("maze", {"Left=20", "Divisions=7", "Top=3", "Right=31", "Left=12", "Bottom=21",
                              "EffectAreaEnabled=1"}),
              area);
    // Both names stand for 4, and color_ch2 is typed in lower case to show that case does not
    // matter. The two runs are comparable although aging uses a generator, because a run without
    // --seed uses the default seed.
    EXPECT_EQ(render("aging", {"MovieColors=color_ch2", "DustColorType=NOISE_CUSTOM"}),
              render("aging", {"MovieColors=4", "DustColorType=4"}));
}

TEST_F(ZkefxTest, PutsThatKeepAnotherValueSaySoAndGoOn) {
    struct Case {
        std::vector<std::string> options;
        std::string warning;  // empty: none
    };
    // Refraction has a fixed limit, while Right is limited by the picture's width of 40. The last
    // two cases must stay silent: an effect name in capitals, and a boolean word that is stored as
    // a number.
    const Case cases[] = {
        {{"--effect", "lens", "--set", "Refraction=500"},
         "lens: Refraction=500 was clamped to 160"},
        {{"--effect", "lens", "--set", "Right=1000"}, "lens: Right=1000 was clamped to 40"},
        {{"--effect", "LENS", "--set", "Refraction=20"}, ""},
        {{"--effect", "maze", "--set", "Enabled=true"}, ""},
    };
    inputPng("in.png", 40, 30);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "-i", "in.png", "-o", "out.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandResult r = zkefx(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The whole error stream is compared, so a second warning or any extra text fails as well.
        // A clamped value is a warning only, hence exit code 0.
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "zkefx: " + c.warning + "\n");
    }
}

// Each --set belongs to the --effect before it.
TEST_F(ZkefxTest, ChainedEffectsTakeTheirOwnSettings) {
    const Picture in = inputPng("in.png", 24, 18);
    // The expected result is one pass of the maze. A disabled stage changes nothing, so both
    // commands must give it; a setting applied to the wrong stage in only one of them, to both or
    // to neither would show up as a different picture.
    const Picture once = libraryMaze(in, [](Effect&) {});
    expectSuccess(zkefx({"render", "--effect", "maze", "--set", "Enabled=0", "--effect", "maze",
                         "-i", "in.png", "-o", "a.png"}));
    expectSuccess(zkefx({"render", "--effect", "maze", "--effect", "maze", "--set", "Enabled=0",
                         "-i", "in.png", "-o", "b.png"}));
    EXPECT_EQ(readPicture(path("a.png")), once);
    EXPECT_EQ(readPicture(path("b.png")), once);
}

// Two filters chained in one graph, the second with its own area and a seeded
// generator: the bytes of the library making the same puts before streaming starts.
TEST_F(ZkefxTest, TwoChainedFiltersGiveTheLibrarysBytes) {
    const Picture in = inputPng("in.png", 41, 26);
    // Only the seed and the output name vary between calls, so a difference between two results
    // comes from the seed.
    const auto render = [&](const std::string& seed, const std::string& output) {
        expectSuccess(zkefx({"render",
                             "--effect",
                             "glasstile",
                             "--set",
                             "TileWidth=6",
                             "--set",
                             "Refraction=3",
                             "--effect",
                             "aging",
                             "--area",
                             "4,3,37,22",
                             "--set",
                             "MaximumScratches=20",
                             "--set",
                             "DustDensity=40",
                             "--seed",
                             seed,
                             "-i",
                             "in.png",
                             "-o",
                             output}));
        return readPicture(path(output));
    };
    // The same puts as the command line above, in the library's terms. --area belongs to aging, so
    // glasstile keeps working on the whole frame.
    const std::vector<LibraryStage> stages = {
        {"glasstile",
         [](Effect& e) {
             put(e, "TileWidth", 6);
             put(e, "Refraction", 3);
         }},
        {"aging",
         [](Effect& e) {
             // Same order as for the maze: far edges, near edges, then the switch that makes the
             // area count.
             put(e, "Right", 37), put(e, "Bottom", 22), put(e, "Left", 4), put(e, "Top", 3);
             put(e, "EffectAreaEnabled", 1);
             put(e, "MaximumScratches", 20);
             put(e, "DustDensity", 40);
         }},
    };
    const Picture seeded = render("77", "a.png");
    EXPECT_EQ(seeded, libraryRender(in, stages, 77));
    EXPECT_EQ(render("78", "b.png"), libraryRender(in, stages, 78));
    // The two equalities would also hold if the seed were ignored on both sides. This shows that
    // it really changes the picture.
    EXPECT_NE(seeded, readPicture(path("b.png")));
}

// A uniform frame through Bump Map with a map whose dark band has step edges:
// only the rows beside the edges are shaded differently, at the rows counted from
// the picture's top line, and the bytes are the library's with the same map.
TEST_F(ZkefxTest, BumpMapShowsTheEdgesOfTheMapImage) {
    constexpr int W = 32, H = 24, kBandTop = 7, kBandBottom = 12;  // band rows, from the top
    Picture flat{W, H, std::vector<uint8_t>(W * H * 3, 140)};
    writePng(path("flat.png"), flat);
    Picture map = flat;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            std::fill_n(map.at(x, y), 3, y >= kBandTop && y <= kBandBottom ? 20 : 230);
    writePng(path("map.png"), map);

    // The render without a map is the baseline, so whatever shading the effect gives a flat frame
    // by itself is not counted as a change.
    expectSuccess(zkefx({"render", "--effect", "bumpmap", "-i", "flat.png", "-o", "plain.png"}));
    expectSuccess(zkefx({"render", "--effect", "bumpmap", "--map", "map.png", "-i", "flat.png",
                         "-o", "mapped.png"}));
    const Picture plain = readPicture(path("plain.png"));
    const Picture mapped = readPicture(path("mapped.png"));
    std::set<int> changedRows;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!std::equal(plain.at(x, y), plain.at(x, y) + 3, mapped.at(x, y)))
                changedRows.insert(y);
    // Has to be fatal, since the next two lines dereference the first and last element of the set.
    ASSERT_FALSE(changedRows.empty());
    EXPECT_GE(*changedRows.begin(), kBandTop - 1);
    EXPECT_LE(*changedRows.rbegin(), kBandBottom + 1);

    // The library given the map as a frame: packed rows, the bottom line first.
    TestFrame mapFrame = toFrame(map);
    // Each row adds exactly 32 * 3 = 96 bytes, with no fill bytes between rows. The vector lives
    // until the end of the test, so the pointer handed to the effect stays valid for the whole
    // render.
    std::vector<uint8_t> packed;
    for (int y = 0; y < H; ++y)
        packed.insert(packed.end(), mapFrame.pixel(0, y), mapFrame.pixel(0, y) + W * 3);
    const Picture expected =
        libraryRender(flat, {{"bumpmap", [&](Effect& e) {
                                  // The cast holds because this stage is created from the
                                  // "bumpmap" entry. SetMapBuffer is a method and not a property,
                                  // so put() cannot reach it.
                                  static_cast<BumpMapEffect&>(e).SetMapBuffer(packed.data(), W, H);
                                  put(e, "UseBuffer", 1);
                              }}});
    EXPECT_EQ(mapped, expected);
}

// Row slices on several threads give the bytes of one thread, for every effect.
TEST_F(ZkefxTest, ThreadCountDoesNotChangeTheBytes) {
    // With no input the command renders its built-in clip. The 31 lines do not divide evenly by 4
    // threads, so the slices cannot all be the same height.
    for (const FilterClass& entry : filterTable()) {
        const std::string name(entry.descriptor.hostName);
        for (const char* threads : {"1", "4"})
            expectSuccess(zkefx({"render", "--effect", name, "--size", "45x31", "--frames", "3",
                                 "--threads", threads, "-o", name + "_" + threads + "_%d.png"}));
        // Numbering starts at 1. Frame 3 is compared as well as frame 1 so that anything an effect
        // carries from one frame to the next is covered.
        for (const char* frame : {"1", "3"})
            EXPECT_EQ(readPicture(path(name + "_1_" + frame + ".png")),
                      readPicture(path(name + "_4_" + frame + ".png")))
                << name << " frame " << frame;
    }
}

TEST_F(ZkefxTest, ErrorsNameTheProblemAndLeaveNoOutput) {
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        std::string named;
    };
    // Exit code 2 means the command line itself is wrong: an unknown name, a value that cannot be
    // used, an option that does not fit the effect. Code 1 means the request was understood but a
    // file could not be read or written.
    const Case cases[] = {
        {{"--effect", "nosuch", "-i", "in.png"}, 2, "nosuch"},
        {{"--effect", "maze", "--set", "Sparkle=1", "-i", "in.png"}, 2, "Sparkle"},
        {{"--effect", "maze", "--set", "Divisions=many", "-i", "in.png"}, 2, "many"},
        {{"--effect", "maze", "--set", "Enabled=yes", "-i", "in.png"}, 2, "Enabled"},
        {{"--effect", "maze", "--set", "Divisions", "-i", "in.png"}, 2, "Divisions"},
        {{"--effect", "maze", "--area", "1,2,3", "-i", "in.png"}, 2, "--area"},
        {{"--effect", "maze", "--size", "0x10"}, 2, "--size"},
        {{"--effect", "maze", "--frames", "0"}, 2, "--frames"},
        {{"--effect", "maze", "--threads", "-1"}, 2, "--threads"},
        {{"--effect", "maze", "--map", "in.png", "-i", "in.png"}, 2, "--map"},
        {{"--effect", "bumpmap", "--map", "nomap.png", "-i", "in.png"}, 1, "nomap.png"},
        {{"--effect", "maze", "--set", "SetMapBuffer=1", "-i", "in.png"}, 2, "SetMapBuffer"},
        {{"--effect", "maze", "--settings", "none.ini", "-i", "in.png"}, 1, "none.ini"},
        {{"--effect", "maze", "-i", "missing.png"}, 1, "missing.png"},
        {{"--effect", "maze", "-i", "junk.png"}, 1, "junk.png"},
        {{"--effect", "maze", "--area", "5,2,5,4", "-i", "in.png"}, 2, "empty"},
        {{"--effect", "maze", "--area", "1,4,5,3", "-i", "in.png"}, 2, "empty"},
        {{"--effect", "aging", "--set", "MovieColors=3", "-i", "in.png"}, 2, "COLOR_CH1=2"},
        {{"--effect", "aging", "--set", "MovieColors=sepia", "-i", "in.png"}, 2, "sepia"},
        // Found before the first of the clip's frames, of which there are too many to wait for.
        {{"--effect", "maze", "--save-graph", "nofolder/g.zkg", "--frames", "1000000000"},
         1,
         "nofolder/g.zkg"},
    };
    inputPng("in.png", 8, 6);
    std::ofstream(path("junk.png")) << "not a picture";
    // Taken after both input files exist, so each run can be checked against the same set.
    const std::set<std::string> before = files();
    // A still, a video and a numbered sequence, since each kind of output could leave something of
    // its own behind.
    for (const char* output : {"out.png", "out.mp4", "out_%03d.png"}) {
        for (const Case& c : cases) {
            std::vector<std::string> args = {"render", "-o", output};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const CommandResult r = zkefx(args);
            const std::string what = ::testing::PrintToString(args);
            EXPECT_EQ(r.exitCode, c.exitCode) << what;
            EXPECT_NE(r.err.find(c.named), std::string::npos) << what << ": " << r.err;
            // Exactly one line break: the user gets a single line, without usage text or a second
            // error following from the first.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
            // Hidden temporary files count too, so an output that was started and then abandoned
            // is also caught.
            EXPECT_EQ(files(), before) << what;
        }
    }
}

// The command line is valid here and only the folder is missing, hence code 1. The message has to
// contain the path so that the user can tell which file was meant.
TEST_F(ZkefxTest, UnwritableOutputFailsWithoutLeavingFiles) {
    inputPng("in.png", 8, 6);
    const std::set<std::string> before = files();
    for (const char* output : {"nofolder/out.png", "nofolder/out.mkv", "nofolder/f_%02d.png"}) {
        const CommandResult r = zkefx({"render", "--effect", "maze", "-i", "in.png", "-o", output});
        EXPECT_EQ(r.exitCode, 1) << output;
        EXPECT_NE(r.err.find("nofolder/"), std::string::npos) << r.err;
        EXPECT_EQ(files(), before);
    }
}

TEST_F(ZkefxTest, VideoOfOddSizeHasEveryFrame) {
    // Formats with 4:2:0 chroma store half the width and height, which 33x17 does not divide into;
    // the planes round up to 17x9. The reported size must still be 33x17, neither cropped nor
    // padded.
    for (const char* output : {"odd.mp4", "odd.mkv", "odd.avi", "odd.y4m"}) {
        expectSuccess(zkefx(
            {"render", "--effect", "maze", "--size", "33x17", "--frames", "4", "-o", output}));
        const VideoFacts facts = probeVideo(path(output));
        EXPECT_EQ(facts.width, 33) << output;
        EXPECT_EQ(facts.height, 17) << output;
        EXPECT_EQ(facts.frames, 4) << output;
    }
}

TEST_F(ZkefxTest, VideoOutputKeepsTheInputsChromaUnlessAsked) {
    // The two inputs are written by the command itself with the chroma forced. The effect is
    // disabled because only the pixel format matters.
    expectSuccess(zkefx({"render", "--effect", "maze", "--set", "Enabled=0", "--size", "32x18",
                         "--frames", "2", "--chroma", "422", "-o", "in422.y4m"}));
    expectSuccess(zkefx({"render", "--effect", "maze", "--set", "Enabled=0", "--size", "32x18",
                         "--frames", "2", "--chroma", "420", "-o", "in420.y4m"}));
    struct Case {
        const char* input;
        std::vector<std::string> extra;
        const char* output;
        const char* format;
    };
    // Without --chroma the output follows the input, whatever the container. The fifth case shows
    // that an explicit choice wins over the input's format.
    const Case cases[] = {
        {"in420.y4m", {}, "a.y4m", "yuv420p"},
        {"in422.y4m", {}, "b.y4m", "yuv422p"},
        {"in420.y4m", {}, "c.mkv", "yuv420p"},
        {"in422.y4m", {}, "d.mkv", "yuv422p"},
        {"in420.y4m", {"--chroma", "444"}, "e.y4m", "yuv444p"},
        {"in422.y4m", {}, "f.avi", "yuv422p"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "--effect", "lens",  "-i",
                                         c.input,  "-o",       c.output};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        expectSuccess(zkefx(args));
        EXPECT_EQ(probeVideo(path(c.output)).pixelFormat, c.format) << c.output;
    }
    // The built-in clip has no chroma of its own: today's rule, 4:4:4 for Y4M.
    expectSuccess(
        zkefx({"render", "--effect", "maze", "--size", "16x8", "--frames", "1", "-o", "g.y4m"}));
    EXPECT_EQ(probeVideo(path("g.y4m")).pixelFormat, "yuv444p");
    EXPECT_EQ(zkefx({"render", "--effect", "maze", "--chroma", "411", "-o", "h.y4m"}).exitCode, 2);
}

TEST_F(ZkefxTest, NumberedOutputReceivesEveryFrameOfAVideo) {
    expectSuccess(zkefx(
        {"render", "--effect", "maze", "--size", "20x14", "--frames", "5", "-o", "clip.mkv"}));
    // No --frames is given, so the length comes from the video: all five frames must be written.
    expectSuccess(zkefx({"render", "--effect", "maze", "-i", "clip.mkv", "-o", "f_%02d.png"}));
    // Comparing the whole set also rules out a file numbered 00 or 06 and any temporary file left
    // over.
    EXPECT_EQ(files(), (std::set<std::string>{"clip.mkv", "f_01.png", "f_02.png", "f_03.png",
                                              "f_04.png", "f_05.png"}));
    EXPECT_EQ(readPicture(path("f_05.png")).width, 20);
}

TEST_F(ZkefxTest, ImageInputIsAStillClipOfTheGivenLength) {
    inputPng("in.png", 16, 10);
    // A picture has no length of its own, so --frames decides how often it is repeated, while the
    // size comes from the picture.
    expectSuccess(
        zkefx({"render", "--effect", "maze", "-i", "in.png", "--frames", "3", "-o", "still.mkv"}));
    const VideoFacts facts = probeVideo(path("still.mkv"));
    EXPECT_EQ(facts.frames, 3);
    EXPECT_EQ(facts.width, 16);
    EXPECT_EQ(facts.height, 10);
}

TEST_F(ZkefxTest, DemoWritesAVideoAndAStillPerEffect) {
    expectSuccess(zkefx({"demo", "--out", "demo", "--size", "32x24", "--frames", "2"}));
    // Built from the filter table, so an effect added there is expected in the demo without a
    // change here. The final comparison also fails on files nobody asked for.
    std::set<std::string> expected;
    for (const FilterClass& entry : filterTable()) {
        const std::string base = "demo/" + std::string(entry.descriptor.hostName);
        expected.insert(base + ".mp4");
        expected.insert(base + ".png");
        const VideoFacts facts = probeVideo(path(base + ".mp4"));
        EXPECT_EQ(facts.frames, 2) << base;
        EXPECT_EQ(facts.width, 32) << base;
        EXPECT_EQ(readPicture(path(base + ".png")).height, 24) << base;
    }
    EXPECT_EQ(files(), expected);
}

TEST_F(ZkefxTest, ListNamesEveryEffect) {
    const CommandResult r = zkefx({"list"});
    expectSuccess(r);
    // The display name is looked for, not the host name that is typed after --effect.
    for (const FilterClass& entry : filterTable())
        EXPECT_NE(r.out.find(std::string(entry.descriptor.displayName)), std::string::npos);
}

TEST_F(ZkefxTest, InfoDescribesEveryPropertyWithItsDispid) {
    for (const FilterClass& entry : filterTable()) {
        const FilterDescriptor& d = entry.descriptor;
        const CommandResult r = zkefx({"info", std::string(d.hostName)});
        expectSuccess(r);
        EXPECT_NE(r.out.find(std::string(d.displayName)), std::string::npos) << d.hostName;
        EXPECT_NE(r.out.find(std::string(d.interfaceName)), std::string::npos) << d.hostName;
        for (const SettingDef& s : d.settings) {
            // "DISPID  Name  Type ..." on one line.
            std::string word = " ";
            // The spaces on both sides keep a name from matching inside a longer one.
            word.append(s.property).append(" ");
            const size_t at = r.out.find(word);
            // Fatal because the position is used for the substring below; npos would make that
            // meaningless.
            ASSERT_NE(at, std::string::npos) << d.hostName << " " << s.property;
            // If the match is on the first line, rfind returns npos and adding 1 wraps it to 0,
            // which is the start of the text.
            const size_t lineStart = r.out.rfind('\n', at) + 1;
            // The text between the start of the line and the name is the number, and stoi skips
            // the blanks before it.
            EXPECT_EQ(std::stoi(r.out.substr(lineStart, at - lineStart)), s.dispid) << s.property;
        }
    }
    // The map buffer is set through a method, so the loop over the settings does not cover it.
    EXPECT_NE(zkefx({"info", "bumpmap"}).out.find("SetMapBuffer(pBuffer, lWidth, lHeight)"),
              std::string::npos);
    const CommandResult unknown = zkefx({"info", "nosuch"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("nosuch"), std::string::npos);
}

// The values of a flat JSON object of numbers and strings, by key.
std::map<std::string, std::string> parseFlatJson(const std::string& line) {
    std::map<std::string, std::string> values;
    // The read position, shared by the three lambdas below; each leaves it just after what it has
    // consumed.
    size_t i = 0;
    const auto skip = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    // Skips blanks, then requires this one character. A mismatch throws, which makes the calling
    // test fail with the whole line in the message.
    const auto expect = [&](char c) {
        skip();
        if (i >= line.size() || line[i] != c) {
            std::string message = "expected ";
            message += c;
            throw std::runtime_error(message.append(" in ").append(line));
        }
        ++i;
    };
    const auto string = [&] {
        expect('"');
        // The next quote ends the string: escapes are not understood, so a value containing \"
        // would be cut short and then refused.
        const size_t end = line.find('"', i);
        if (end == std::string::npos) throw std::runtime_error("open string in " + line);
        std::string text = line.substr(i, end - i);
        i = end + 1;
        return text;
    };
    expect('{');
    for (;;) {
        const std::string key = string();
        expect(':');
        skip();
        // At the end of the line, line[i] is the terminating null character, so a missing value
        // goes on to stod, which throws on the empty text.
        if (line[i] == '"') {
            values[key] = string();
        } else {
            size_t used = 0;
            std::stod(line.substr(i), &used);
            // Keeps the number as it was written, so that a test can compare "64" as text. stod is
            // called only to check it and to find its length.
            values[key] = line.substr(i, used);
            i += used;
        }
        skip();
        if (i < line.size() && line[i] == ',') {
            // Another key has to follow, so a comma before the closing brace is refused, as is an
            // empty object.
            ++i;
            continue;
        }
        expect('}');
        skip();
        if (i != line.size()) throw std::runtime_error("text after the object: " + line);
        return values;
    }
}

TEST_F(ZkefxTest, BenchPrintsOneJsonObjectPerEffect) {
    const CommandResult r =
        zkefx({"bench", "--json", "--effect", "maze", "--size", "64x48", "--frames", "3"});
    expectSuccess(r);
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    // Drops the final line break, which the assertion above has shown to be the only one.
    const auto values = parseFlatJson(r.out.substr(0, r.out.size() - 1));
    // The four values compared below and the three measured ones. An extra or renamed key has to
    // be added here too.
    EXPECT_EQ(values.size(), 7u) << r.out;
    EXPECT_EQ(values.at("effect"), "maze");
    EXPECT_EQ(values.at("width"), "64");
    EXPECT_EQ(values.at("height"), "48");
    EXPECT_EQ(values.at("threads"), "1");
    // Timings differ from machine to machine, so they are only required to be positive.
    for (const char* key : {"ms_per_frame", "fps", "ratio_to_copy"})
        EXPECT_GT(std::stod(values.at(key)), 0) << key;

    // Every effect, on several threads.
    const CommandResult all =
        zkefx({"bench", "--json", "--size", "32x24", "--frames", "2", "--threads", "3"});
    expectSuccess(all);
    std::set<std::string> effects;
    std::istringstream lines(all.out);
    for (std::string line; std::getline(lines, line);) {
        const auto v = parseFlatJson(line);
        effects.insert(v.at("effect"));
        EXPECT_EQ(v.at("threads"), "3");
    }
    std::set<std::string> expected;
    for (const FilterClass& entry : filterTable())
        expected.insert(std::string(entry.descriptor.hostName));
    EXPECT_EQ(effects, expected);
}

// The value column of `property` in the output of `settings show`, and whether
// it is marked stored.
using Shown = std::pair<std::string, bool>;
Shown shownSetting(const std::string& out, const std::string& property) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The line is split at blanks, so a value has to be a single word. Headings and other
        // lines are passed over because their first word is not the property.
        std::istringstream words(line);
        std::string name, value, where;
        if (words >> name >> value >> where && name == property) return {value, where == "stored"};
    }
    // A value no setting has, so a property that is not listed shows up clearly in the failure
    // message.
    return {"missing", false};
}

// Stored settings: commit with puts, show, the render that starts from them, and
// reset back to the defaults; a render itself stores nothing unless --commit.
TEST_F(ZkefxTest, StoredSettingsAreShownUsedAndReset) {
    const Picture in = inputPng("in.png", 30, 20);
    // The file in which the command stores settings below XDG_CONFIG_HOME. Its absence is how the
    // test knows that a render has stored nothing.
    const fs::path hive = config_ / "zkefx" / "registry" / "user.reg";
    const auto show = [&] {
        const CommandResult r = zkefx({"settings", "show", "--effect", "maze"});
        expectSuccess(r);
        return shownSetting(r.out, "Divisions");
    };
    EXPECT_EQ(show(), Shown("8", false));

    expectSuccess(zkefx(
        {"render", "--effect", "maze", "--set", "Divisions=20", "-i", "in.png", "-o", "a.png"}));
    EXPECT_FALSE(fs::exists(hive)) << "a render stored settings";

    expectSuccess(zkefx({"settings", "commit", "--effect", "maze", "--set", "Divisions=12"}));
    EXPECT_EQ(show(), Shown("12", true));
    // Only Divisions was given, yet CenterBreak is marked stored too: a commit writes the effect's
    // whole set of settings and not just the ones typed.
    EXPECT_EQ(shownSetting(zkefx({"settings", "show", "--effect", "maze"}).out, "CenterBreak"),
              Shown("true", true));
    expectSuccess(zkefx({"render", "--effect", "maze", "-i", "in.png", "-o", "b.png"}));
    // The render names no setting, so Divisions=12 can only have come from the store.
    EXPECT_EQ(readPicture(path("b.png")),
              libraryMaze(in, [](Effect& e) { put(e, "Divisions", 12); }));

    expectSuccess(zkefx({"render", "--effect", "maze", "--set", "Divisions=30", "--commit", "-i",
                         "in.png", "-o", "c.png"}));
    EXPECT_EQ(show(), Shown("30", true));

    const CommandResult reset = zkefx({"settings", "reset", "--effect", "maze"});
    expectSuccess(reset);
    EXPECT_EQ(show(), Shown("8", false));
    expectSuccess(zkefx({"render", "--effect", "maze", "-i", "in.png", "-o", "d.png"}));
    // Checked through a render as well as through show, so the reset is known to reach the effect
    // and not just the listing.
    EXPECT_EQ(readPicture(path("d.png")), libraryMaze(in, [](Effect&) {}));
}

// Colours are typed and read as #RRGGBB or 0xRRGGBB, red first; what the
// interface and the stores hold stays a COLORREF (0x00BBGGRR).
TEST_F(ZkefxTest, ColoursAreTypedAndShownRedFirst) {
    const Picture black{32, 24, std::vector<uint8_t>(32 * 24 * 3, 0)};
    writePng(path("black.png"), black);
    // Everything in aging but the dust is switched off and the input is black, so any pixel that
    // is not black must be dust in the requested colour.
    const auto dust = [&](const std::string& colour, const std::string& out) {
        return zkefx({"render",
                      "--effect",
                      "aging",
                      "--set",
                      "EnableMovieColors=0",
                      "--set",
                      "EnableScratches=0",
                      "--set",
                      "EnablePits=0",
                      "--set",
                      "RandomDust=0",
                      "--set",
                      "AlwaysAddDust=1",
                      "--set",
                      "DustDensity=100",
                      "--set",
                      "DustColorType=4",
                      "--set",
                      "DustColor=" + colour,
                      "-i",
                      "black.png",
                      "-o",
                      out});
    };
    expectSuccess(dust("#ff0000", "hash.png"));
    expectSuccess(dust("0xFF0000", "hex.png"));
    const Picture red = readPicture(path("hash.png"));
    EXPECT_EQ(readPicture(path("hex.png")), red);
    int painted = 0;
    for (size_t i = 0; i < red.rgb.size(); i += 3) {
        // Swapped channels would give pure blue, which is neither of the two colours allowed here.
        const bool isRed = red.rgb[i] == 255 && red.rgb[i + 1] == 0 && red.rgb[i + 2] == 0;
        EXPECT_TRUE(isRed || (red.rgb[i] | red.rgb[i + 1] | red.rgb[i + 2]) == 0) << i / 3;
        painted += isRed;
    }
    // An output left entirely black would pass the loop, so at least one dust pixel is required.
    EXPECT_GT(painted, 0);
    EXPECT_EQ(red, libraryRender(black, {{"aging", [](Effect& e) {
                                              put(e, "EnableMovieColors", 0);
                                              put(e, "EnableScratches", 0);
                                              put(e, "EnablePits", 0);
                                              put(e, "RandomDust", 0);
                                              put(e, "AlwaysAddDust", 1);
                                              put(e, "DustDensity", 100);
                                              put(e, "DustColorType", 4);
                                              put(e, "DustColor", 0x0000FF);  // red COLORREF
                                          }}}));

    // Four digits, seven digits, one more than 0xFFFFFF, a negative number and a colour name. The
    // message has to show the expected form.
    for (const char* bad : {"#ff00", "#ff00000", "0x1000000", "-1", "red"}) {
        const CommandResult r = dust(bad, "bad.png");
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("#RRGGBB"), std::string::npos) << r.err;
    }

    EXPECT_NE(zkefx({"info", "aging"}).out.find("#101010"), std::string::npos);
    EXPECT_NE(zkefx({"list", "--settings"}).out.find("colour   default #101010"),
              std::string::npos);
    // The default #101010 reads the same in either byte order. This colour has three different
    // bytes, so a reversal cannot go unnoticed.
    expectSuccess(zkefx({"settings", "commit", "--effect", "aging", "--set", "DustColor=#123456"}));
    EXPECT_EQ(shownSetting(zkefx({"settings", "show", "--effect", "aging"}).out, "DustColor"),
              Shown("#123456", true));
    expectSuccess(zkefx({"settings", "export", "--effect", "aging", "aging.ini"}));
    std::ifstream file(path("aging.ini"));
    const std::string ini((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file holds the COLORREF in decimal: #123456 has red 0x12 in the lowest byte, giving
    // 0x563412, written as 5649426. The key is RGBDust and not the property name.
    EXPECT_NE(ini.find("RGBDust=" + std::to_string(0x563412)), std::string::npos) << ini;
}

// An exported INI file, edited, goes back in through a render (nothing stored)
// and through import (stored).
TEST_F(ZkefxTest, ExportedSettingsFileImportsIntoARenderAndTheStore) {
    const Picture in = inputPng("in.png", 30, 20);
    expectSuccess(
        zkefx({"settings", "export", "--effect", "maze", "--set", "CenterBreak=0", "maze.ini"}));
    std::ifstream file(path("maze.ini"));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string section = "[";
    section.append(mazeDescriptor().displayName).append("]");
    EXPECT_NE(text.find(section), std::string::npos) << text;
    const size_t at = text.find("Divisions=8");
    ASSERT_NE(at, std::string::npos) << text;
    // Both texts are 11 characters long, so this replaces exactly the old value, still at its
    // default of 8.
    text.replace(at, 11, "Divisions=3");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the command reads it.
    std::ofstream(path("edited.ini")) << text;

    expectSuccess(zkefx({"render", "--effect", "maze", "--settings", "edited.ini", "-i", "in.png",
                         "-o", "out.png"}));
    // CenterBreak comes from the exported file and Divisions from the edit, so both must have
    // travelled through the file.
    EXPECT_EQ(readPicture(path("out.png")), libraryMaze(in, [](Effect& e) {
                  put(e, "CenterBreak", 0);
                  put(e, "Divisions", 3);
              }));
    // Neither the export nor the render may have created a store up to this point; the import that
    // follows is the first to do so.
    EXPECT_FALSE(fs::exists(config_ / "zkefx"));

    expectSuccess(zkefx({"settings", "import", "--effect", "maze", "edited.ini"}));
    const std::string shown = zkefx({"settings", "show", "--effect", "maze"}).out;
    EXPECT_EQ(shownSetting(shown, "Divisions"), Shown("3", true));
    EXPECT_EQ(shownSetting(shown, "CenterBreak"), Shown("false", true));

    const CommandResult noFile = zkefx({"settings", "import", "--effect", "maze"});
    // Leaving out the file name is a mistake in the command line, hence 2; naming a file that is
    // not there gives 1.
    EXPECT_EQ(noFile.exitCode, 2);
    const CommandResult missing = zkefx({"settings", "import", "--effect", "maze", "none.ini"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.ini"), std::string::npos) << missing.err;
}

// A saved graph rebuilds the chain with its settings; a damaged file is refused
// with a message naming it, and nothing is written.
TEST_F(ZkefxTest, SavedGraphRendersTheSameChain) {
    inputPng("in.png", 33, 21);
    // The render writes its picture as usual and saves the graph beside it, so a.png serves as the
    // reference for the rebuilt chain.
    expectSuccess(zkefx({"render", "--effect", "glasstile", "--set", "TileWidth=7", "--effect",
                         "maze", "--area", "3,2,30,19", "--set", "Divisions=3", "--save-graph",
                         "chain.zkg", "-i", "in.png", "-o", "a.png"}));
    expectSuccess(zkefx({"render", "--graph", "chain.zkg", "-i", "in.png", "-o", "b.png"}));
    EXPECT_EQ(readPicture(path("b.png")), readPicture(path("a.png")));
    // Rules out that both renders merely copied the input.
    EXPECT_NE(readPicture(path("b.png")), readPicture(path("in.png")));

    std::ifstream saved(path("chain.zkg"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)),
                            std::istreambuf_iterator<char>());
    // Guards the fixed offsets used below: the byte at 16 and the cut of three bytes at the end.
    ASSERT_GT(bytes.size(), 40u);
    std::string unknownClass = bytes;
    // An XOR with a nonzero value changes the byte whatever it was, so the identifier is certain
    // to differ from the saved one.
    unknownClass[16] ^= 0x5A;  // the first filter's class identifier
    const std::pair<std::string, std::string> damaged[] = {
        {"cut.zkg", bytes.substr(0, bytes.size() - 3)},
        {"junk.zkg", "not a graph file at all"},
        {"class.zkg", unknownClass},
    };
    for (const auto& [name, content] : damaged)
        std::ofstream(path(name), std::ios::binary) << content;
    // Taken once the damaged files are in place, so only what a refused render leaves behind would
    // make a difference.
    const std::set<std::string> before = files();
    for (const auto& [name, content] : damaged) {
        const CommandResult r = zkefx({"render", "--graph", name, "-i", "in.png", "-o", "c.png"});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        EXPECT_EQ(files(), before) << name;
    }
    // A graph already fixes its chain, so giving --effect as well is a contradiction in the
    // command line and not a file error.
    EXPECT_EQ(zkefx({"render", "--graph", "chain.zkg", "--effect", "maze", "-o", "c.png"}).exitCode,
              2);
}

}  // namespace
}  // namespace zk::test
