#pragma once
// Checks that an effect gives the same picture whether it sees a frame through a
// bottom-up view or, as a decoded image is seen, through a top-down buffer with a
// negative stride; whole frame and effect area (4, 0, 40, 29).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/effect.h"
#include "tests/support/test_frames.h"

namespace zk::test {

inline void expectTopDownViewsGiveTheSamePicture(Effect& effect, int32_t w, int32_t h) {
    const FilterDescriptor& d = effect.descriptor();
    TestFrame in(w, h), out(w, h);
    in.fillRandom(8);
    const size_t stride = in.layout().stride;
    std::vector<uint8_t> flippedIn(in.bytes()), flippedOut(in.bytes());
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&flippedIn[(h - 1 - y) * stride], in.view().row(y), stride);
    for (const bool areaOn : {false, true}) {
        effect.put(d.findProperty("EffectAreaEnabled"), areaOn);
        effect.put(d.findProperty("Right"), 40);
        effect.put(d.findProperty("Bottom"), 29);
        effect.put(d.findProperty("Left"), 4);
        effect.transform24(in.view(), out.view());
        effect.transform24(viewTopDown(flippedIn.data(), w, h, ptrdiff_t(stride)),
                           viewTopDown(flippedOut.data(), w, h, ptrdiff_t(stride)));
        for (int32_t y = 0; y < h; ++y)
            ASSERT_EQ(
                0, std::memcmp(&flippedOut[(h - 1 - y) * stride], out.view().row(y), size_t(w) * 3))
                << "row " << y << " area " << areaOn;
    }
}

}  // namespace zk::test
