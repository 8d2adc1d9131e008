// The Lens settings: clamps of the puts, stores that do not clamp. (The table
// itself is in the golden description of tests/module.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/lens/lens_effect.h"

namespace zk {
namespace {

TEST(LensSettings, PutsClampAndStoresDoNot) {
    LensEffect lens;
    for (const auto& [put, stored] : {std::pair{9, 10}, {161, 160}, {0, 10}, {75, 75}}) {
        lens.put(kLensRefraction, put);
        EXPECT_EQ(lens.get(kLensRefraction), stored) << put;
    }
    lens.store(kLensRefraction, 3);
    EXPECT_EQ(lens.get(kLensRefraction), 3);
    lens.put(kLensKeepOriginalSurroundings, -1);
    EXPECT_EQ(lens.get(kLensKeepOriginalSurroundings), 1);
    lens.put(kLensKeepOriginalSurroundings, 0);
    EXPECT_EQ(lens.get(kLensKeepOriginalSurroundings), 0);
}

}  // namespace
}  // namespace zk
