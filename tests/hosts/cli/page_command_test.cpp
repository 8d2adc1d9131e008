// `zkefx page` and `zkefx help-path` run as programs, each test with user and
// machine configuration folders of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "command.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the settings page of an effect through command line options that stand for user actions,
// then checks the state that is printed afterwards. page() adds --json and parses the output, and
// control() picks one control out of that state by its id. Each run is a new process, so only the
// configuration and other files in the test's folder carry over from one call to the next; the
// help path tests depend on this. Tests of failures and of the plain text output call zkefx()
// directly, because page() expects exit code 0.
class PageCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zkefx-page-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Both configuration folders lie inside dir_, so no settings of the machine can leak in. The
    // program can be replaced for the test that runs a copy from another folder.
    CommandResult zkefx(const std::vector<std::string>& args,
                        const std::string& program = ZKEFX_BINARY) const {
        return runCommand(program, args, dir_.string(),
                          {"XDG_CONFIG_HOME=" + (dir_ / "user").string(),
                           "ZKEFX_MACHINE_CONFIG_DIR=" + (dir_ / "machine").string()});
    }
    json page(std::vector<std::string> args) const {
        args.insert(args.begin(), "page");
        args.push_back("--json");
        const CommandResult r = zkefx(args);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        // After a failure the output is not parsed, and an empty object is returned.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? json::parse(r.out) : json::object();
    }
    // Returns a reference into state, so the caller must hold the state in a variable for as long
    // as the control is used. An id that isn't found records a failure and gives an empty object,
    // which is static so that the reference stays valid.
    static const json& control(const json& state, int id) {
        for (const json& c : state["controls"])
            if (c["id"] == id) return c;
        static const json none = json::object();
        ADD_FAILURE() << "no control " << id;
        return none;
    }

    fs::path dir_;
};

// The text of control 184 follows slider 183, and the filter takes the value while the page is
// still open. Cancel has to bring back 8, the value from before the slide, whereas OK keeps 40;
// both close the page.
TEST_F(PageCommandTest, SliderThenCancelPutsTheEarlierValueBack) {
    const json open = page({"maze", "--slide", "183=40"});
    EXPECT_EQ(control(open, 183)["pos"], 40);
    EXPECT_EQ(control(open, 184)["text"], "40");
    EXPECT_EQ(open["filter"]["Divisions"], 40);
    EXPECT_EQ(open["dirty"], true);
    EXPECT_EQ(open["open"], true);
    const json cancelled = page({"maze", "--slide", "183=40", "--cancel"});
    EXPECT_EQ(cancelled["filter"]["Divisions"], 8);
    EXPECT_EQ(cancelled["open"], false);
    const json ok = page({"maze", "--slide", "183=40", "--ok"});
    EXPECT_EQ(ok["filter"]["Divisions"], 40);
    // The effect's name in any case, as --effect takes it.
    EXPECT_EQ(page({"MAZE", "--slide", "183=30"})["filter"]["Divisions"], 30);
}

// The upper limit of up-down 108 comes from the input's width: --input 320x240 gives 320.
TEST_F(PageCommandTest, StateListsTheTemplatesControlsWithTheirGeometry) {
    const json s =
        page({"lens", "--input", "320x240", "--set", "EffectAreaEnabled=1", "--hover", "175"});
    EXPECT_EQ(s["page"]["dialog"], 173);
    EXPECT_EQ(s["page"]["font"], "MS Shell Dlg");
    EXPECT_EQ(s["help_line"], "Refraction controls the concavity of the lens.");
    const json& right = control(s, 108);
    EXPECT_EQ(right["kind"], "up-down");
    EXPECT_EQ(right["max"], 320);
    EXPECT_EQ(control(s, 177)["checked"], true);
    EXPECT_EQ(control(s, 177)["rect"].size(), 4u);
    EXPECT_EQ(s["pages"].size(), 2u);
}

// Typing 0 for Right while Left is 5 must not leave Right at or below Left. Left is moved to 0 and
// Right becomes 1, and both the edits and the stored filter values have to show this.
TEST_F(PageCommandTest, EditRuleMovesLeftWhenRightIsTypedBelowIt) {
    const json s = page({"maze", "--set", "EffectAreaEnabled=1", "--set", "Right=10", "--set",
                         "Left=5", "--type", "104=0"});
    EXPECT_EQ(control(s, 104)["text"], "1");
    EXPECT_EQ(control(s, 112)["text"], "0");
    EXPECT_EQ(s["filter"]["Left"], 0);
    EXPECT_EQ(s["filter"]["Right"], 1);
}

// The colour dialog's answer is typed red first (#RRGGBB, 0xRRGGBB or the
// digits alone); the JSON keeps the stored COLORREF, the text shows #rrggbb.
TEST_F(PageCommandTest, ColourDialogAnswerIsTypedRedFirst) {
    // The clicks that come before --color in every run; the click on 143 has to follow the colour.
    const std::vector<std::string> custom = {"aging", "--click", "129", "--click", "142"};
    for (const char* colour : {"#40a0ff", "0x40A0FF", "40a0ff"}) {
        std::vector<std::string> args = custom;
        args.insert(args.end(), {"--color", colour, "--click", "143"});
        EXPECT_EQ(page(args)["filter"]["DustColor"], 0xFFA040) << colour;  // 0x00BBGGRR
    }
    const CommandResult text = zkefx({"page", "aging", "--click", "129", "--click", "142",
                                      "--color", "#40a0ff", "--click", "143"});
    EXPECT_NE(text.out.find("DustColor = #40a0ff"), std::string::npos) << text.out;
    // Five digits are not a colour, and this is refused as a usage error.
    EXPECT_EQ(zkefx({"page", "aging", "--color", "#40a0f"}).exitCode, 2);
}

// Two separate results in one run: the link adds the single entry in "opened", while F1 finds no
// help file in these fresh folders and adds the single message.
TEST_F(PageCommandTest, AboutLinkAndHelp) {
    const json s =
        page({"glasstile", "--about", "--press", "5242", "--release", "5242", "--key", "F1"});
    EXPECT_EQ(control(s, 5244)["text"], "NELM Video EFX Glass Tile Filter");
    ASSERT_EQ(s["opened"].size(), 1u);
    EXPECT_NE(s["opened"][0].get<std::string>().find(
                  "SrcOrigin=NELM Video EFX Glass Tile Filter&Dest=/video-codec.htm"),
              std::string::npos);
    ASSERT_EQ(s["messages"].size(), 1u);
    EXPECT_EQ(s["messages"][0]["text"], "Can't find help file.");
}

TEST_F(PageCommandTest, HelpPathPointsF1AtRealFiles) {
    fs::create_directories(dir_ / "help" / "Filters");
    std::ofstream(dir_ / "help" / "Filters" / "NELMVideoEFXRainFilter_UI.htm") << "<p>Rain</p>";
    // Relative folders are accepted even if they don't exist, and show prints them as full paths
    // in the order given. The page run below has to pass over "missing" and find the file in
    // "help".
    const CommandResult set = zkefx({"help-path", "set", "missing", "help"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    const CommandResult show = zkefx({"help-path", "show"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_NE(show.out.find((dir_ / "missing").string() + "\n" + (dir_ / "help").string()),
              std::string::npos)
        << show.out;
    const json s = page({"rain", "--key", "F1"});
    EXPECT_TRUE(s["messages"].empty());
    ASSERT_EQ(s["opened"].size(), 1u);
    // Only the folder part has the system's separators; the rest of the name keeps its
    // backslashes, and the comparison expects exactly that.
    EXPECT_EQ(s["opened"][0],
              (dir_ / "help").string() + "\\Filters\\NELMVideoEFXRainFilter_UI.htm");
    EXPECT_EQ(zkefx({"help-path", "clear"}).exitCode, 0);
    EXPECT_NE(zkefx({"help-path", "show"}).out.find("no help path"), std::string::npos);
}

// When the help path has none of the filter's files, F1 looks in the folder of
// the module the page came from, not in the program's: here the program is in
// bin/ and the module it loads in lib/ beside it.
TEST_F(PageCommandTest, F1LooksBesideTheModuleAfterTheHelpPath) {
    // The folder on the help path exists but is empty, so the lookup must go on to the module's
    // folder.
    const fs::path bin = dir_ / "bin", lib = dir_ / "lib";
    fs::create_directories(bin);
    fs::create_directories(lib / "Filters");
    fs::create_directories(dir_ / "help");
    fs::copy_file(ZKEFX_BINARY, bin / "zkefx");
    fs::copy_file(ZK_MODULE_PATH, lib / "libzkemiscfx.so");
    // The program's folder has the page too: finding lib's shows which folder
    // the lookup took.
    fs::create_directories(bin / "Filters");
    std::ofstream(bin / "Filters" / "NELMVideoEFXRainFilter.htm") << "<p>Rain</p>";
    std::ofstream(lib / "Filters" / "NELMVideoEFXRainFilter.htm") << "<p>Rain</p>";
    ASSERT_EQ(zkefx({"help-path", "set", "help"}).exitCode, 0);

    // The help path was set with the ordinary program, but the copy sees it too because zkefx()
    // gives both the same configuration folders.
    const CommandResult r =
        zkefx({"page", "rain", "--key", "F1", "--json"}, (bin / "zkefx").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json s = json::parse(r.out);
    EXPECT_TRUE(s["messages"].empty()) << s["messages"];
    ASSERT_EQ(s["opened"].size(), 1u);
    // The slash and the backslash are both part of the expected text, so the string must not be
    // normalised before it is compared.
    EXPECT_EQ(s["opened"][0], lib.string() + "/Filters\\NELMVideoEFXRainFilter.htm");
}

TEST_F(PageCommandTest, MistakesAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"page", "nosuch"},
        {"page", "maze", "--click", "999"},   // no such control
        {"page", "maze", "--type", "183=4"},  // a trackbar is no edit
        {"page", "maze", "--click", "112"},   // an edit is no button (and disabled)
        {"page", "maze", "--slide", "183"},   // no position
        {"page", "maze", "--spin", "106=left"},
        {"page", "maze", "--color", "12345"},
        {"page", "maze", "--ok", "--apply"},  // the frame is closed
        // A commit would store other values than the page shows.
        {"page", "maze", "--slide", "183=40", "--commit"},
        {"page", "maze", "--slide", "183=40", "--cancel", "--commit"},
        {"page", "maze", "--apply", "--slide", "183=40", "--commit"},
        {"help-path", "set", "a;b"},
    };
    // Every row has at least two arguments, but the unknown effect has no third, hence the size
    // check in the failure message.
    for (const auto& args : cases) {
        const CommandResult r = zkefx(args);
        EXPECT_EQ(r.exitCode, 2) << args[1] << " " << (args.size() > 2 ? args[2] : "") << ": "
                                 << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

// Without --json the page is printed as text; the test looks only for the title line and the
// changed value, so the rest of the layout may change freely.
TEST_F(PageCommandTest, TextOutputIsReadable) {
    const CommandResult r = zkefx({"page", "dizzy", "--slide", "161=500"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Dizzy Settings (dialog 159)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ZoomLevel = 500"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zk::test
