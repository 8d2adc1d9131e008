// String tables with LoadString's rules, the module's resources, wide-string
// conversion, and the desktop seams with their recording and printing forms.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/win/code_pages.h"
#include "platform/win/recording_desktop.h"
#include "platform/win/resource_module.h"
#include "platform/win/stream_desktop.h"
#include "temp_dir.h"

namespace zk::win {
namespace {

// The numbers are deliberately out of order: a lookup may not assume sorted tables.
constexpr StringEntry kStrings[] = {
    {106, "Left value of the effect rectangle."}, {1, "About"}, {5, ""},  // empty: does not exist
};
// A second table makes the lookup of 181 go on past the first.
constexpr StringEntry kMore[] = {{181, "NELM Video EFX Maze Filter Property Page."}};

TEST(LoadString, CopiesTruncatesAndEmptiesAsThePlatformDoes) {
    const StringTable tables[] = {kStrings, kMore};
    const ResourceModule module("/opt/zkefx/lib/module.so", {}, tables);
    struct Case {
        UINT id;
        int bufferMax;
        int result;
        const char* text;
    };
    // Results count characters without the terminator. With bufferMax 5 the text keeps four
    // characters, "Left"; with 1 there is room for the terminator alone. The last case shows that
    // a number above 16 bits is not cut down to 106.
    const Case cases[] = {
        {106, 512, 35, "Left value of the effect rectangle."},
        {181, 512, 41, "NELM Video EFX Maze Filter Property Page."},
        {106, 5, 4, "Left"},  // truncated to bufferMax - 1 and terminated
        {1, 1, 0, ""},
        {112, 512, 0, ""},  // no such string: the buffer is emptied
        {5, 512, 0, ""},    // an empty entry is no entry
        {0x10000 + 106, 512, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[512];
        // Filling the buffer with 'x' exposes a missing terminator, which a zeroed buffer would
        // hide.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadString(&module, c.id, buffer, c.bufferMax), c.result) << c.id;
        EXPECT_STREQ(buffer, c.text) << c.id;
    }
    char buffer[8] = "keep";
    // With a size of 0 not even a terminator may be written, so the old text stays. A null module
    // with a usable size does empty the buffer.
    EXPECT_EQ(LoadString(&module, 106, buffer, 0), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(LoadString(nullptr, 106, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(ResourceModule, RefusesNumbersUsedTwiceAndBrokenTemplates) {
    // The same table given twice repeats each of its numbers across tables, which the constructor
    // refuses.
    const StringTable twice[] = {kStrings, kStrings};
    EXPECT_THROW(ResourceModule("m", {}, twice), std::invalid_argument);

    // An up-down is the dialog's only control here, with no other control beside it.
    static constexpr ControlTemplate kBadUpDown[] = {rc::upDown(106, {0, 0, 10, 10})};
    static constexpr DialogTemplate kBad =
        rc::dialog(7, "", WS_CHILD, "MS Shell Dlg", 8, 10, 10, kBadUpDown);
    const DialogTemplate* bad[] = {&kBad};
    EXPECT_THROW(ResourceModule("m", bad, {}), std::invalid_argument);

    static constexpr ControlTemplate kSameIds[] = {rc::editText(3, {0, 0, 1, 1}),
                                                   rc::editText(3, {0, 0, 1, 1})};
    static constexpr DialogTemplate kSame = rc::dialog(8, "", WS_CHILD, "", 8, 10, 10, kSameIds);
    // checkDialogTemplate returns a description of the fault, or an empty string when there is
    // none. Two edit controls sharing number 3 are a fault.
    EXPECT_NE(checkDialogTemplate(kSame), "");
    // IDC_STATIC is the exception to unique numbers: labels that are never looked up may share it.
    static constexpr ControlTemplate kLabels[] = {rc::leftText("a", IDC_STATIC, {0, 0, 1, 1}),
                                                  rc::leftText("b", IDC_STATIC, {0, 0, 1, 1})};
    static constexpr DialogTemplate kFine = rc::dialog(9, "", WS_CHILD, "", 8, 10, 10, kLabels);
    EXPECT_EQ(checkDialogTemplate(kFine), "");

    const DialogTemplate* dialogs[] = {&kFine};
    const ResourceModule module("/opt/zkefx/lib/module.so", dialogs, {});
    // The lookup returns the very template that was passed in, not a copy, so the template has to
    // outlive the module.
    EXPECT_EQ(module.findDialog(9), &kFine);
    EXPECT_EQ(module.findDialog(10), nullptr);
    char path[16];
    // Sixteen bytes hold 15 characters and the terminator, and the result counts only the
    // characters.
    EXPECT_EQ(GetModuleFileName(&module, path, sizeof path), 15u);
    EXPECT_STREQ(path, "/opt/zkefx/lib/");  // truncated to the buffer
}

TEST(CodePages, WideStringsConvertBothWays) {
    const OLECHAR wide[] = u"NELM Video EFX Glass Tile Filter";
    char out[64];
    // A length of -1 means the input ends at its zero, which is then converted and counted too: 32
    // characters give 33.
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr);
    EXPECT_EQ(n, 33);  // with the terminating zero
    EXPECT_STREQ(out, "NELM Video EFX Glass Tile Filter");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, out, 10, nullptr, nullptr), 0);  // too small
    // An output size of 0 asks how much room is needed. A buffer that is merely too small, like
    // the 10 bytes above, gets 0 and no shortened result.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 33);
    OLECHAR back[64];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, out, -1, back, 64), 33);
    EXPECT_EQ(std::u16string_view(back), std::u16string_view(wide));
}

TEST(Desktop, RequestsReachTheThreadsDesktopInOrder) {
    RecordingDesktop d;
    // While this object lives, the free functions below act on d instead of another desktop.
    ScopedDesktop scoped(d);
    d.existingFiles.insert("C:\\help\\zkfilters.chm");
    // One answer is queued for two colour dialogs, so the second one has nothing to take and
    // counts as cancelled.
    d.colorAnswers.push_back(RGB(1, 2, 3));

    EXPECT_EQ(MessageBox(nullptr, "Can't find help file.", "NELM Video EFX Maze Filter", MB_OK),
              IDOK);
    EXPECT_EQ(GetFileAttributes("C:\\help\\zkfilters.chm"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes("C:\\help\\Filters\\x.htm"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(HtmlHelp(GetDesktopWindow(), "C:\\help\\zkfilters.chm::/Filters/x.htm",
                       HH_DISPLAY_TOPIC, 0),
              nullptr);
    // ShellExecute reports success by a value above 32; smaller values are error codes.
    EXPECT_GT(ShellExecute(nullptr, "open", "https://example.org/?a=b c", nullptr, nullptr,
                           SW_SHOWNORMAL),
              32);

    COLORREF custom[16] = {};
    // rgbResult is both input and output: it holds the colour the dialog starts with and receives
    // the chosen one.
    CHOOSECOLOR cc{sizeof(CHOOSECOLOR),      nullptr, nullptr, RGB(9, 9, 9), custom,
                   CC_RGBINIT | CC_FULLOPEN, 0,       nullptr, nullptr};
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    cc.rgbResult = RGB(4, 4, 4);
    EXPECT_FALSE(ChooseColor(&cc));  // no answer left: cancelled, nothing changed
    EXPECT_EQ(cc.rgbResult, RGB(4, 4, 4));
    ASSERT_EQ(d.colorDialogs.size(), 2u);
    // The recorded start colour is the one from before the answer replaced it in cc.
    EXPECT_EQ(d.colorDialogs[0].initial, RGB(9, 9, 9));
    EXPECT_EQ(d.colorDialogs[0].flags, CC_RGBINIT | CC_FULLOPEN);

    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    // SetCursor returns the cursor it replaces: null the first time, then the hand.
    EXPECT_EQ(SetCursor(hand), nullptr);
    EXPECT_EQ(SetCursor(LoadCursor(nullptr, IDC_ARROW)), hand);
    EXPECT_EQ(LoadCursor(nullptr, 1), nullptr);

    // Requests without success are in the journal too, such as the missing file and the cancelled
    // dialog. GetDesktopWindow leaves no entry.
    EXPECT_EQ(d.journal, (std::vector<std::string>{
                             "message box NELM Video EFX Maze Filter: Can't find help file.",
                             "file? C:\\help\\zkfilters.chm",
                             "file? C:\\help\\Filters\\x.htm",
                             "help C:\\help\\zkfilters.chm::/Filters/x.htm",
                             "open https://example.org/?a=b c",
                             "color dialog",
                             "color dialog",
                             "cursor hand",
                             "cursor arrow",
                         }));

    d.helpViewerAvailable = false;  // a viewer that cannot be loaded shows nothing
    HtmlHelp(nullptr, "x.chm", HH_DISPLAY_TOPIC, 0);
    // The one entry is from the successful request earlier; the failed one adds none.
    EXPECT_EQ(d.helpRequests.size(), 1u);
}

TEST(Desktop, StreamDesktopPrintsAndLooksInTheFileSystem) {
    const zk::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Filters");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is looked up.
    std::ofstream(dir.path() / "Filters" / "MazeFilter.htm") << "help";
    std::ostringstream out;
    StreamDesktop d(out);
    ScopedDesktop scoped(d);
    const std::string base = dir.path().string();
    // The path mixes the host's own slashes in base with backslashes after it, and the lookup has
    // to cope with both.
    EXPECT_EQ(GetFileAttributes((base + "\\Filters\\MazeFilter.htm").c_str()),
              FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes((base + "\\Filters").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes((base + "\\Filters\\none.htm").c_str()), INVALID_FILE_ATTRIBUTES);
    MessageBox(nullptr, "Can't find help file.", "Caption", MB_OK);
    ShellExecute(nullptr, "open", "page.htm", nullptr, nullptr, SW_SHOWNORMAL);
    // Only the message box and the open request print; the attribute queries before them leave no
    // output.
    EXPECT_EQ(out.str(), "message box: Caption: Can't find help file.\nopen: page.htm\n");
    EXPECT_EQ(hostPath("a\\b\\c.htm"), "a/b/c.htm");
}

}  // namespace
}  // namespace zk::win
