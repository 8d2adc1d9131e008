/*
 * Darkens every second band of rows in a 24-bit frame. Whole-frame and effect-area calls differ
 * only in the rectangle they hand to one shared paint step, which copies the input and then runs
 * the band kernel in place on the output. The kernel comes from a variant list whose single entry
 * is the reference.
 */
#include <memory>

#include "core/effect.h"
#include "core/kernel_variants.h"
#include "effects/card/effect_kernels.h"
#include "tests/test_effect/stripes/stripes_card.h"

namespace zk {
namespace {

// Indexes into the settings table of stripes_card.cpp, not the 7 and 8 written inside its rows.
enum Field : int { kStripeHeight = 6, kDarkness = 7 };

struct StripesKernels {
    // Darkens the odd bands of `area` in `out` (which holds a copy of the input).
    void (*bands)(FrameView out, AreaRect area, int32_t stripeHeight, int32_t darkness);
};

// Bands are counted from row 0 of the frame, not from the top of the area, so moving the area does
// not shift the pattern. With a height of 8, rows 0 to 7 stay and 8 to 15 darken; an area starting
// at row 10 begins inside a dark band.
void bandsReference(FrameView out, AreaRect area, int32_t stripeHeight, int32_t darkness) {
    for (int32_t y = area.y0; y < area.y0 + area.height; ++y) {
        if ((y / stripeHeight) % 2 == 0) continue;
        uint8_t* p = out.pixel(area.x0, y);
        // The product is taken in int and the division truncates: at darkness 128 a byte of 200
        // becomes 200 * 127 / 255 = 99.
        for (int32_t i = 0; i < area.width * 3; ++i) p[i] = p[i] * (255 - darkness) / 255;
    }
}

const KernelVariants<StripesKernels>& variants() {
    static const KernelVariants<StripesKernels> list{StripesKernels{&bandsReference}};
    return list;
}

class StripesEffect : public Effect {
  public:
    explicit StripesEffect(const StripesKernels& kernels = variants().selected())
        : Effect(stripesDescriptor()), kernels_(kernels) {}

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override {
        paint(in, out, AreaRect{0, 0, in.width, in.height});
    }
    void effectAreaFrame(ConstFrameView in, FrameView out) override {
        const auto area = areaInFrame(effectArea(), in.width, in.height);
        paint(in, out, area ? *area : AreaRect{});
    }

  private:
    // The copy must come first: the kernel reads its pixels from the output and skips the even
    // bands and all that lies outside the area.
    void paint(ConstFrameView in, FrameView out, AreaRect area) {
        copyFrame(in, out);
        kernels_.bands(out, area, get(kStripeHeight), get(kDarkness));
    }

    // Held by reference, so the table must outlive the effect; the static list in variants() does.
    const StripesKernels& kernels_;
};

std::unique_ptr<Effect> make() {
    return std::make_unique<StripesEffect>();
}
std::unique_ptr<Effect> makeReference() {
    return std::make_unique<StripesEffect>(variants().reference());
}

}  // namespace

const EffectKernels& kernels::stripes() {
    static const EffectKernels k = KernelCard<StripesEffect, StripesKernels, &variants>::of(
        cards::stripes(), &make, &makeReference);
    return k;
}

}  // namespace zk
