// The About page: the filter's name, the link and its press-and-release logic,
// the hand cursor and help.

#include "module/pages/about_page.h"

#include <gtest/gtest.h>

#include "module/pages/page_classes.h"
#include "page_fixture.h"
#include "platform/com/task_memory.h"
#include "resources/about_branding.h"
#include "resources/identifiers.h"

namespace zk::pages::test {
namespace {

using Kind = PageAction::Kind;
constexpr int kLink = 5242;

TEST_F(PageTest, AboutPageNamesItsFilterAndLinksWithThatName) {
    TestFilter filter("glasstile");
    // Index 1 selects the About page; the filter's settings page is index 0.
    auto page = open(filter, 1);
    EXPECT_EQ(text(*page, 5244), "NELM Video EFX Glass Tile Filter");
    act(*page, Kind::Press, kLink);
    act(*page, Kind::Release, kLink);
    const auto& opened = page->desktop().shellRequests;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].verb, "open");
    // The filter's name goes into the address as it stands, spaces included, so the expected text
    // is not escaped.
    EXPECT_EQ(opened[0].file, std::string(res::aboutBranding().webAddress) +
                                  "/adtk/nelmportal.asp?SrcOrigin=NELM Video EFX Glass Tile "
                                  "Filter&Dest=/video-codec.htm");
    // The link is drawn in blue.
    const auto state = page->state();
    for (const auto& c : state["controls"]) {
        if (c["id"] == kLink) {
            EXPECT_EQ(c["paint"]["text_color"], "#0000E6");
        }
    }
}

// A press arms the link and a release disarms it wherever it happens. The release elsewhere
// therefore uses up the first press, and the later release on the link opens nothing until a new
// press comes before it.
TEST_F(PageTest, AboutLinkOpensOnlyForAPressAndReleaseOnIt) {
    TestFilter filter("maze");
    auto page = open(filter, 1);
    act(*page, Kind::Hover, kLink);
    EXPECT_EQ(page->state()["cursor"], "hand");
    act(*page, Kind::Press, kLink);
    act(*page, Kind::Release, 0);  // moved off the link before releasing
    EXPECT_NE(page->state()["cursor"], "hand");
    act(*page, Kind::Release, kLink);  // a release alone is no click
    EXPECT_TRUE(page->desktop().shellRequests.empty());
    act(*page, Kind::Press, kLink);
    act(*page, Kind::Release, kLink);
    EXPECT_EQ(page->desktop().shellRequests.size(), 1u);
}

TEST_F(PageTest, F1OnTheAboutPageSearchesTheFiltersHelp) {
    // The topic's file name is the filter's name without its spaces, plus ".htm". The file must
    // exist, because the lookup opens a page only when it finds one.
    makeFile("help/Filters/NELMVideoEFXDizzyFilter.htm");
    setHelpPath({folder("help")});
    TestFilter filter("dizzy");
    auto page = open(filter, 1);
    act(*page, Kind::Key, 0, "F1");
    ASSERT_EQ(page->desktop().shellRequests.size(), 1u);
    EXPECT_EQ(page->desktop().shellRequests[0].file,
              folder("help") + "\\Filters\\NELMVideoEFXDizzyFilter.htm");
    EXPECT_EQ(page->frame().pages()[1].helpFile, "NELMVideoEFXDizzyFilter.htm");
}

TEST_F(PageTest, AboutPageWithoutAFilterNameKeepsTheProductLine) {
    // A bare object offers none of the filter interfaces, so the page has nowhere to get a name
    // from. The test holds its own reference until the end.
    IUnknown* bare = (new CUnknown("bare"))->NonDelegatingUnknown();
    bare->AddRef();
    HRESULT hr = E_FAIL;
    CUnknown* object = newPageObject(res::filterClasses()[0].about, nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    auto* about = static_cast<AboutPage*>(object);
    IUnknown* unknown = object->NonDelegatingUnknown();
    unknown->AddRef();
    EXPECT_EQ(about->SetObjects(1, &bare), S_OK);
    EXPECT_EQ(about->productLine(), "NELM Multimedia Processor");
    EXPECT_EQ(about->filterName(), "");
    EXPECT_EQ(about->linkAddress(),
              std::string(res::aboutBranding().webAddress) +
                  "/adtk/nelmportal.asp?SrcOrigin=NELM Multimedia Processor&Dest=/video-codec.htm");
    PROPPAGEINFO info{};
    ASSERT_EQ(about->GetPageInfo(&info), S_OK);
    // With an empty filter name the topic is reduced to its ending.
    EXPECT_EQ(std::u16string(info.pszHelpFile), u".htm");
    // GetPageInfo hands over strings from the COM task allocator, and the caller must free them.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    // Passing no objects makes the page let go of the bare object before both are released.
    about->SetObjects(0, nullptr);
    unknown->Release();
    bare->Release();
}

}  // namespace
}  // namespace zk::pages::test
