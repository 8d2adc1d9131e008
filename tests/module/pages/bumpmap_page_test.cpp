// The Bump Map page's offset sliders.

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace zk::pages::test {
namespace {

using Kind = PageAction::Kind;

TEST_F(PageTest, BumpMapOffsetsFollowTheFrameAndReadTheFilterBack) {
    storeSettings("bumpmap", {{"XOffset", 500}, {"YOffset", -300}});
    TestFilter filter("bumpmap");
    filter.connect(320, 240);
    EXPECT_EQ(filter.get("XOffset"), 319);
    auto page = open(filter);
    const HWND x = control(*page, 198), y = control(*page, 201);
    EXPECT_EQ(x->trackbar()->min, -319);
    EXPECT_EQ(x->trackbar()->max, 319);
    EXPECT_EQ(y->trackbar()->pos, -239);
    EXPECT_EQ(text(*page, 206), "-319");
    EXPECT_EQ(text(*page, 200), "319");
    EXPECT_EQ(text(*page, 207), "-239");
    EXPECT_EQ(text(*page, 202), "239");
    EXPECT_EQ(text(*page, 203), "-239");

    // The input narrows while the page is open: the slider still runs to 319,
    // and the value text shows what the filter kept.
    filter.connect(100, 80);
    act(*page, Kind::Slide, 198, {}, 300);
    EXPECT_EQ(filter.get("XOffset"), 99);
    EXPECT_EQ(text(*page, 199), "99");
}

TEST_F(PageTest, BumpMapCarriesUseBufferAlong) {
    TestFilter filter("bumpmap");
    filter.put("UseBuffer", 1);
    auto page = open(filter);
    act(*page, Kind::Slide, 194, {}, 9);
    filter.put("UseBuffer", 0);  // changed behind the page's back
    act(*page, Kind::Apply);
    EXPECT_NE(filter.get("UseBuffer"), 0) << "the page puts back the value it read";
    EXPECT_EQ(filter.get("Depth"), 9);
}

}  // namespace
}  // namespace zk::pages::test
