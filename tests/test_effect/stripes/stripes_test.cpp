// The test-only Stripes effect, added by one line of the effect list, is a
// filter like the seven: in the class table and the class-factory table with
// its own row of identifiers, registered by `zkefx register`, saved in and
// rebuilt from a graph file, shown by `zkefx page`, an element of the GStreamer
// plugin and a frei0r plugin of its own.
#include <dlfcn.h>
#include <frei0r.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "effects/effect_cards.h"
#include "module/class_table.h"
#include "module/server_table.h"
#include "platform/com/guid.h"
#include "resources/identifiers.h"
#include "tests/hosts/cli/command.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a new temporary directory that serves as working directory and holds both the
// user and the machine configuration, so registering a filter here leaves the real configuration
// alone and no test sees another's files.
class StripesCard : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zkefx-stripes-XXXXXX").string();
        // mkdtemp writes the final name over the X's, which is why it gets the string's own buffer
        // and the path is stored only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Every call gets the same directories, so what one command registers or saves is there for
    // the next.
    CommandResult zkefx(const std::vector<std::string>& args) const {
        return runCommand(ZKEFX_BINARY, args, dir_.string(),
                          {"XDG_CONFIG_HOME=" + (dir_ / "user").string(),
                           "ZKEFX_MACHINE_CONFIG_DIR=" + (dir_ / "machine").string()});
    }

    fs::path dir_;
};

// Checks the numbering around the added filter. BumpMap's row ends at 28 and the Stripes row runs
// from 33 to 36, which leaves 29 to 32 between them for the shared identifiers.
TEST_F(StripesCard, IsTheEighthFilterWithTheRowAfterTheSharedIdentifiers) {
    ASSERT_EQ(effectCards().size(), 8u);
    EXPECT_EQ(effectCards().back()->descriptor.hostName, "stripes");
    const FilterClass* stripes = findFilter("stripes");
    ASSERT_NE(stripes, nullptr);
    EXPECT_EQ(stripes->ids.filter, res::familyId(33));
    EXPECT_EQ(stripes->ids.page, res::familyId(34));
    EXPECT_EQ(stripes->ids.about, res::familyId(35));
    EXPECT_EQ(stripes->ids.automation, res::familyId(36));
    // The seven keep their identifiers; BumpMap's row still ends before the shared ones.
    EXPECT_EQ(findFilter("bumpmap")->ids.automation, res::familyId(28));

    const auto templates = moduleTemplates();
    // Three templates for each of eight filters make 24, and the eighth filter's start at 7 * 3 =
    // 21: filter, page, about. The size is asserted first because the lines below index up to 23.
    ASSERT_EQ(templates.size(), 24u);
    EXPECT_EQ(*templates[21].m_ClsID, stripes->ids.filter);
    EXPECT_EQ(filterOfTemplate(templates[21]), stripes);
    EXPECT_EQ(*templates[22].m_ClsID, stripes->ids.page);
    EXPECT_EQ(*templates[23].m_ClsID, stripes->ids.about);
    EXPECT_EQ(createdClassName(21), "StripesFilter");
    EXPECT_EQ(createdClassName(22), "StripesPropertyPage");
}

TEST_F(StripesCard, RegistersWithTheModule) {
    ASSERT_EQ(zkefx({"register"}).exitCode, 0);
    const CommandResult r = zkefx({"list", "--registered"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // In the standard filter category and in the module's own.
    EXPECT_EQ(occurrences(r.out, "NELM Video EFX Stripes Filter"), 2u) << r.out;
    // Eight filters listed in two categories each give 16; the two Stripes lines counted above are
    // among them.
    EXPECT_EQ(occurrences(r.out, "NELM Video EFX"), 16u);
    const CommandResult classes = zkefx({"classes"});
    EXPECT_NE(classes.out.find("StripesPropertyPage"), std::string::npos) << classes.out;
}

// Renders once from command-line settings while saving the graph, then once from that graph alone,
// and expects identical files. A third render with the effect off shows that the match is not just
// two untouched pictures.
TEST_F(StripesCard, RendersThroughAGraphFile) {
    // Shared by all three renders, so that a difference between pictures can come only from the
    // settings.
    const std::vector<std::string> clip = {"--size", "32x16", "--frames", "1"};
    // Strong settings make the bands plain: at darkness 255 a byte becomes p * 0 / 255 = 0, and
    // with a height of 2 rows 2 and 3, 6 and 7, 10 and 11, 14 and 15 of the 16 go black.
    std::vector<std::string> first = {"render",         "--effect",     "stripes",      "--set",
                                      "StripeHeight=2", "--set",        "Darkness=255", "-o",
                                      "direct.png",     "--save-graph", "look.zkg"};
    first.insert(first.end(), clip.begin(), clip.end());
    CommandResult r = zkefx(first);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Names neither the effect nor its settings, so both have to come out of the saved graph.
    std::vector<std::string> again = {"render", "--graph", "look.zkg", "-o", "graph.png"};
    again.insert(again.end(), clip.begin(), clip.end());
    r = zkefx(again);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileBytes(dir_ / "graph.png"), fileBytes(dir_ / "direct.png"));

    // The graph names the filter by its class identifier.
    const GUID id = res::familyId(33);
    const std::string graph = fileBytes(dir_ / "look.zkg");
    // Searches for the identifier's bytes as they lie in memory. The explicit length is needed
    // because a GUID may contain zero bytes, which would end a C string early.
    EXPECT_NE(graph.find(std::string(reinterpret_cast<const char*>(&id), sizeof id)),
              std::string::npos);
    // Without the effect the picture differs: the bands are there.
    std::vector<std::string> plain = {"render",    "--effect", "stripes",  "--set",
                                      "Enabled=0", "-o",       "plain.png"};
    plain.insert(plain.end(), clip.begin(), clip.end());
    ASSERT_EQ(zkefx(plain).exitCode, 0);
    EXPECT_NE(fileBytes(dir_ / "plain.png"), fileBytes(dir_ / "direct.png"));
}

// Moves control 303, the StripeHeight slider, to 5 and reads the page back as JSON. The expected
// limits, 1 and 64, are those of the setting's row, and the page size of 4 is from the slider
// table.
TEST_F(StripesCard, PageShowsItsSlidersWithTheSettingsRanges) {
    const CommandResult r = zkefx({"page", "stripes", "--slide", "303=5", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json state = nlohmann::json::parse(r.out);
    EXPECT_EQ(state["page"]["dialog"], 300);
    EXPECT_EQ(state["page"]["title"], "Stripes Settings");
    // Without this flag the test would pass when no control 303 is listed, since the checks in the
    // loop would never run.
    bool sawSlider = false;
    std::vector<std::string> texts;
    for (const auto& c : state["controls"]) {
        texts.push_back(c["text"]);
        if (c["id"] != 303) continue;
        sawSlider = true;
        EXPECT_EQ(c["min"], 1);
        EXPECT_EQ(c["max"], 64);
        EXPECT_EQ(c["page_size"], 4);
        EXPECT_EQ(c["pos"], 5);
    }
    EXPECT_TRUE(sawSlider) << r.out;
    // 64 and 255 are the upper limits of the two sliders, looked for among the texts of all
    // controls because their own ids do not matter here.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "64"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "255"), texts.end());
}

// Points the inspection tool at the built plugin directory and keeps its registry file in the
// test's directory, so a cached registry from elsewhere cannot answer instead. The setting
// StripeHeight is expected as the property stripe-height.
TEST_F(StripesCard, IsAGStreamerElement) {
    const CommandResult r =
        runCommand(ZK_GST_INSPECT, {"zkefxstripes"}, dir_.string(),
                   {std::string("GST_PLUGIN_PATH=") + ZKEFX_GST_PLUGIN_DIR,
                    "GST_PLUGIN_SYSTEM_PATH_1_0=", "GST_REGISTRY=" + (dir_ / "reg.bin").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("stripe-height"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("darkness"), std::string::npos);
}

// Loads the plugin as a frei0r host would and reads only its description; no instance is created.
TEST_F(StripesCard, IsAFrei0rPlugin) {
    void* library = dlopen(ZKEFX_STRIPES_FREI0R, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto info =
        reinterpret_cast<void (*)(f0r_plugin_info_t*)>(dlsym(library, "f0r_get_plugin_info"));
    ASSERT_NE(info, nullptr);
    f0r_plugin_info_t plugin{};
    info(&plugin);
    // Leaving out the first letter accepts the name with either a capital or a small s.
    EXPECT_NE(std::strstr(plugin.name, "tripes"), nullptr) << plugin.name;
    EXPECT_EQ(plugin.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_GE(plugin.num_params, 2);
    // Closed last, because the name checked above may point into the library's own memory.
    dlclose(library);
}

}  // namespace
}  // namespace zk::test
