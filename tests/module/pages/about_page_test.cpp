// The About page: the filter's name, the link and its press-and-release logic,
// the hand cursor and help.

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "resources/about_branding.h"

namespace zk::pages::test {
namespace {

using Kind = PageAction::Kind;
constexpr int kLink = 5242;

TEST_F(PageTest, AboutPageNamesItsFilterAndLinksWithThatName) {
    TestFilter filter("glasstile");
    auto page = open(filter, 1);
    EXPECT_EQ(text(*page, 5244), "NELM Video EFX Glass Tile Filter");
    act(*page, Kind::Press, kLink);
    act(*page, Kind::Release, kLink);
    const auto& opened = page->desktop().shellRequests;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].verb, "open");
    EXPECT_EQ(opened[0].file, std::string(res::aboutBranding().webAddress) +
                                  "/adtk/nelmportal.asp?SrcOrigin=NELM Video EFX Glass Tile "
                                  "Filter&Dest=/video-codec.htm");
    // The link is drawn in blue.
    for (const auto& c : page->state()["controls"]) {
        if (c["id"] == kLink) {
            EXPECT_EQ(c["paint"]["text_color"], "#0000E6");
        }
    }
}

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

}  // namespace
}  // namespace zk::pages::test
