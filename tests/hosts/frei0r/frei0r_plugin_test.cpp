// The frei0r plugins as FFmpeg and editors load them: their plugin and
// parameter info against the settings tables, and ffmpeg's frei0r filter
// giving the bytes of `zkefx render` for the same frames, settings and seed.

#include <dlfcn.h>
#include <gtest/gtest.h>

extern "C" {
#include <frei0r.h>
}

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/common/plugin_settings.h"
#include "tests/hosts/frei0r/host_media.h"
#include "tests/hosts/frei0r/loaded_plugin.h"

namespace zk::test {
namespace {

// Whatever is neither a switch nor a colour, choices from a list included, travels as a double
// between 0 and 1.
int expectedType(const SettingDef& s) {
    switch (plugin::shapeOf(s)) {
        case plugin::Shape::Switch:
            return F0R_PARAM_BOOL;
        case plugin::Shape::Colour:
            return F0R_PARAM_COLOR;
        default:
            return F0R_PARAM_DOUBLE;
    }
}

TEST(Frei0rPluginTest, PluginAndParameterInfoFollowTheSettingsTable) {
    ASSERT_EQ(plugin::pluginFilters().size(), 7u);
    for (const plugin::PluginFilter& filter : plugin::pluginFilters()) {
        SCOPED_TRACE(std::string(filter.name()));
        const LoadedPlugin p(filter.name());
        const f0r_plugin_info_t info = p.info();
        const FilterDescriptor& d = filter.descriptor();
        EXPECT_EQ(std::string(info.name), "zkefx " + std::string(d.effectName));
        EXPECT_EQ(std::string(info.author), "the zkefx authors");
        EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
        EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_BGRA8888);
        EXPECT_NE(std::string(info.explanation).find("slices"), std::string::npos);
        ASSERT_EQ(info.num_params, d.fieldCount() + (filter.hasGenerator ? 1 : 0));
        for (int i = 0; i < d.fieldCount(); ++i) {
            EXPECT_EQ(std::string(p.param(i).name), d.settings[i].property);
            EXPECT_EQ(p.param(i).type, expectedType(d.settings[i])) << d.settings[i].property;
            EXPECT_EQ(std::string(p.param(i).explanation).rfind(d.settings[i].description, 0), 0u)
                << d.settings[i].property;
        }
        if (filter.hasGenerator) {
            EXPECT_EQ(std::string(p.param(d.fieldCount()).name), "Seed");
            EXPECT_EQ(p.param(d.fieldCount()).type, F0R_PARAM_DOUBLE);
        }
    }
}

// Each explanation is plain sentences, and `zkefx info NAME --frei0r` prints
// every parameter in filter_params order with the plugin's own default at
// 720 x 576 and the plugin's own explanation.
TEST(Frei0rPluginTest, InfoPrintsThePluginsParameterTable) {
    for (const plugin::PluginFilter& filter : plugin::pluginFilters()) {
        SCOPED_TRACE(std::string(filter.name()));
        const LoadedPlugin p(filter.name());
        const CommandResult r =
            runCommand(ZKEFX_BINARY, {"info", std::string(filter.name()), "--frei0r"}, ".");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(p.info().explanation), std::string::npos);
        const std::vector<std::string> defaults = p.defaults(720, 576);
        std::istringstream lines(r.out);
        std::map<std::string, std::vector<std::string>> rows;  // "#" → its cells
        std::map<std::string, std::string> explained;          // "# Name" → explanation
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::vector<std::string> cells;
            for (std::string w; words >> w;) cells.push_back(w);
            if (cells.size() >= 4 && std::isdigit(static_cast<unsigned char>(cells[0][0])))
                rows.emplace(cells[0], cells);
            if (const size_t colon = line.find(": "); colon != std::string::npos)
                explained.emplace(line.substr(0, colon), line.substr(colon + 2));
        }
        for (int i = 0; i < p.info().num_params; ++i) {
            const f0r_param_info_t info = p.param(i);
            const std::string explanation = info.explanation;
            for (const char* stray : {".;", ";.", "..", " ;", "0x"})
                EXPECT_EQ(explanation.find(stray), std::string::npos) << explanation;
            EXPECT_EQ(explanation.back(), '.') << explanation;
            EXPECT_EQ(explained[std::to_string(i) + " " + info.name], explanation);

            const std::vector<std::string>& cells = rows[std::to_string(i)];
            ASSERT_GE(cells.size(), 4u) << i;
            EXPECT_EQ(cells[1], info.name);
            const char* type = info.type == F0R_PARAM_BOOL    ? "BOOL"
                               : info.type == F0R_PARAM_COLOR ? "COLOR"
                                                              : "DOUBLE";
            EXPECT_EQ(cells[2], type);
            if (info.type == F0R_PARAM_BOOL) {
                EXPECT_EQ(cells[3], defaults[i]);
                continue;
            }
            // Numbers as printed, to their digits; colours r/g/b.
            std::istringstream shown(cells[3]), made(defaults[i]);
            for (std::string a, b; std::getline(shown, a, '/') && std::getline(made, b, '/');)
                EXPECT_NEAR(std::stod(a), std::stod(b), 1e-4 * std::max(1e-6, std::stod(b)))
                    << info.name;
        }
    }
}

// Defaults as the README gives them: the table's default on the put range at
// the instance's size (W = 64, H = 48 here).
TEST(Frei0rPluginTest, DefaultsAreTheTablesOnTheMappedRange) {
    // The expected value is (default - lo) / (hi - lo). Refraction 20 on 10 .. 160 gives 10 / 150;
    // XOffset 0 on -63 .. 63 gives 63 / 126, or 0.5; a choice counts by its place in the list, so
    // the second of three is 0.5.
    struct Case {
        std::string_view filter, param;
        double expected;
    };
    const Case cases[] = {
        {"lens", "Refraction", (20.0 - 10) / 150},
        {"lens", "Enabled", 1.0},
        {"lens", "EffectAreaEnabled", 0.0},
        {"lens", "Right", 0.0},  // 1 on 1 .. W
        {"maze", "Divisions", 8.0 / 64},
        {"bumpmap", "XOffset", 0.5},  // 0 on 1 - W .. W - 1
        {"bumpmap", "LightAngle", 135.0 / 360},
        {"aging", "ScratchHeight", 1.0},  // 1600, held to H at connection
        {"aging", "MovieColors", 0.0},    // COLOR_ALL, the first of five
        {"aging", "DustColorType", 0.5},  // NOISE_ORIGINAL, between RANDOM and CUSTOM
        {"rain", "Seed", 1.0 / 4294967295.0},
    };
    for (const Case& c : cases) {
        const LoadedPlugin p(c.filter);
        const int index = p.indexOf(c.param);
        // Stops before an index of -1 reaches the plugin.
        ASSERT_GE(index, 0) << c.param;
        // The tolerance is far below the smallest expected value that is not zero, the seed's 1 /
        // 4294967295 or about 2.3e-10, so a seed of 0 would still fail.
        EXPECT_NEAR(p.value(64, 48, index), c.expected, 1e-12) << c.filter << " " << c.param;
    }
}

// Raw rgb24 has no header or padding: a 64 x 21 frame is exactly 4032 bytes. A missing file or a
// short read ends the list early, and the caller sees this as a wrong frame count.
std::vector<Picture> readRawFrames(const std::string& path, int width, int height, size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Picture> frames;
    for (size_t i = 0; i < count; ++i) {
        Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
        in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
        if (!in) break;
        frames.push_back(std::move(p));
    }
    return frames;
}

struct FfmpegCase {
    std::string_view filter;
    int width, height;
    size_t frames;
    // Only the settings that differ from the defaults are listed, by name; the test turns them
    // into ffmpeg's positional list. An empty map leaves filter_params out altogether.
    std::map<std::string, std::string> params;  // frei0r parameter → ffmpeg's text
    // These must be the mapped values worked out by hand. Seed 0.5 is 0.5 * 4294967295, rounded to
    // 2147483648. The colour 1/0/0.5 is red 255, green 0 and blue 128, held with red in the low
    // byte: 128 * 65536 + 255 = 8388863.
    std::vector<std::string> zkefxArgs;         // the same settings for zkefx render
    // Guards against an empty success: if neither program applied the effect, their outputs would
    // still be equal.
    bool changes = true;                        // the output differs from the input
};

TEST(Frei0rPluginTest, FfmpegGivesTheBytesOfZkefxRender) {
    if (std::string(FFMPEG_PROGRAM).empty())
        GTEST_SKIP() << "ffmpeg was not found when the build was configured";
    // Mapped values: x on lo .. hi is lo + round(x * (hi - lo)). FFmpeg's frei0r
    // filter pads every line to 64 bytes: only widths that are a multiple of 16
    // reach a frei0r plugin as frei0r frames (pitch width × 4).
    const FfmpegCase cases[] = {
        {"aging", 64, 21, 3, {}, {}},
        // Random rain starts with a dry spell.
        {"rain", 64, 21, 3, {}, {}, false},
        {"dizzy", 64, 21, 3, {}, {}},
        {"lens", 64, 21, 1, {}, {}},
        {"glasstile", 64, 21, 1, {}, {}},
        {"maze", 64, 21, 1, {}, {}},
        {"bumpmap", 64, 21, 2, {}, {}},
        {"lens", 48, 32, 1, {{"Refraction", "1"}}, {"--set", "Refraction=160"}},
        // A refractive index of 1: the lens bends no ray, the frame stays as it is.
        {"lens", 48, 32, 1, {{"Refraction", "0"}}, {"--set", "Refraction=10"}, false},
        {"maze",
         48,
         32,
         1,
         {{"Divisions", "0.5"}, {"CenterBreak", "n"}},
         {"--set", "CenterBreak=false", "--set", "Divisions=32"}},
        // Left 0.25 → 12 of 0 .. 47, Right 0.75 → 36 of 1 .. 48, Top 0.1 → 3 of
        // 0 .. 31, Bottom 0.9 → 29 of 1 .. 32: the far edges are put first.
        {"glasstile",
         48,
         32,
         1,
         {{"EffectAreaEnabled", "y"},
          {"Left", "0.25"},
          {"Top", "0.1"},
          {"Right", "0.75"},
          {"Bottom", "0.9"},
          {"TileWidth", "1"}},
         {"--set", "EffectAreaEnabled=1", "--set", "Right=36", "--set", "Bottom=29", "--set",
          "Left=12", "--set", "Top=3", "--set", "TileWidth=50"}},
        {"aging",
         48,
         32,
         3,
         {{"MovieColors", "1"}, {"Seed", "0.5"}},
         {"--set", "MovieColors=16", "--seed", "2147483648"}},
        {"aging",
         48,
         32,
         2,
         {{"RandomDust", "n"},
          {"AlwaysAddDust", "y"},
          {"DustDensity", "1"},
          {"DustColor", "1/0/0.5"},
          {"DustColorType", "1"}},
         {"--set", "RandomDust=0", "--set", "AlwaysAddDust=1", "--set", "DustDensity=100", "--set",
          "DustColor=#ff0080", "--set", "DustColorType=4"}},
        {"rain",
         48,
         32,
         3,
         {{"RandomRain", "n"}, {"Density", "1"}, {"Seed", "0.25"}},
         {"--set", "RandomRain=0", "--set", "Density=100", "--seed", "1073741824"}},
        {"bumpmap",
         48,
         32,
         1,
         {{"XOffset", "0"}, {"LightAngle", "1"}},
         {"--set", "XOffset=-47", "--set", "LightAngle=360"}},
    };
    for (const FfmpegCase& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + testing::PrintToString(c.zkefxArgs));
        const TempDir dir;
        const std::vector<Picture> frames = randomFrames(c.width, c.height, c.frames, 11);
        writeFrames(dir, "in", frames);

        std::string vf = "frei0r=filter_name=zkefx_" + std::string(c.filter);
        if (!c.params.empty()) {
            // ffmpeg's parameters are positional: every one up to the last given.
            const LoadedPlugin p(c.filter);
            std::vector<std::string> values = p.defaults(c.width, c.height);
            int last = -1;
            for (const auto& [name, text] : c.params) {
                const int index = p.indexOf(name);
                ASSERT_GE(index, 0) << name;
                values[index] = text;
                last = std::max(last, index);
            }
            vf += ":filter_params=";
            for (int i = 0; i <= last; ++i) vf += (i ? "|" : "") + values[i];
        }
        std::vector<std::string> env = pluginLoaderEnvironment();
        env.push_back(std::string("FREI0R_PATH=") + ZKEFX_FREI0R_DIR);
        const CommandResult r = runCommand(FFMPEG_PROGRAM,
                                           {"-nostdin", "-v", "error", "-i", "in_%04d.png", "-vf",
                                            vf, "-f", "rawvideo", "-pix_fmt", "rgb24", "out.raw"},
                                           dir.dir(), env);
        ASSERT_EQ(r.exitCode, 0) << vf << "\n" << r.err;

        std::vector<std::string> args = {"--effect", std::string(c.filter)};
        args.insert(args.end(), c.zkefxArgs.begin(), c.zkefxArgs.end());
        const std::vector<Picture> expected = zkefxRender(dir, frames, args);
        const std::vector<Picture> got =
            readRawFrames(dir.path("out.raw"), c.width, c.height, c.frames);
        ASSERT_EQ(got.size(), expected.size()) << vf;
        bool changed = false;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i] == expected[i]) << vf << " frame " << i;
            changed = changed || !(got[i] == frames[i]);
        }
        EXPECT_EQ(changed, c.changes) << vf;
    }
}

}  // namespace
}  // namespace zk::test
