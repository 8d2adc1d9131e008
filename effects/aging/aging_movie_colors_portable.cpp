// Movie colours without the generator's serial chain: the draws of a run of
// pixels come from eight interleaved copies of the generator, each jumping eight
// draws at a time, so their multiplications are independent (and vectorise).
// The channel arithmetic is a table lookup per byte. Output and draws equal the
// reference's exactly.

#include <algorithm>
#include <array>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_movie_colors_modes.h"
#include "effects/aging/aging_settings.h"

namespace zk {
namespace {

// state -> state * mul + add: `steps` draws of the generator at once.
struct GeneratorJump {
    uint32_t mul = 1;
    uint32_t add = 0;
};

constexpr GeneratorJump jumpOf(int steps) {
    GeneratorJump j;
    for (int i = 0; i < steps; ++i) {
        j.mul *= 1103515245u;
        j.add = j.add * 1103515245u + 12345u;
    }
    return j;
}

constexpr int kLanes = 8;
constexpr int kBatch = 64;  // draws made ahead, a multiple of kLanes
constexpr GeneratorJump kLaneJump = jumpOf(kLanes);

// The draws of the region in order, made kBatch at a time.
class DrawBatches {
  public:
    explicit DrawBatches(uint32_t state) {
        AgingGenerator g{state};
        for (uint32_t& lane : lanes_) lane = g.draw();
    }

    // Fills `out` with the next kBatch draws.
    void next(std::array<uint32_t, kBatch>& out) {
        for (int b = 0; b < kBatch; b += kLanes)
            for (int j = 0; j < kLanes; ++j) {
                out[b + j] = lanes_[j];
                lanes_[j] = lanes_[j] * kLaneJump.mul + kLaneJump.add;
            }
    }

  private:
    std::array<uint32_t, kLanes> lanes_;
};

// k - (k >> 2) + 24 for every byte value: the contrast and lift of one channel.
constexpr std::array<uint8_t, 256> kLifted = [] {
    std::array<uint8_t, 256> t{};
    for (int k = 0; k < 256; ++k) t[k] = static_cast<uint8_t>(k - (k >> 2) + 24);
    return t;
}();

// The base values of one pixel by MOVIE_COLORS.
template <int32_t Mode>
inline void baseValues(const uint8_t* b, uint8_t k[3]) {
    if constexpr (Mode == kColorAll) {
        k[0] = b[0], k[1] = b[1], k[2] = b[2];
    } else if constexpr (Mode == kColorLuminance) {
        k[0] = k[1] = k[2] = static_cast<uint8_t>((11 * b[0] + 61 * b[1] + 28 * b[2]) / 100);
    } else {
        constexpr int c = Mode == kColorCh1 ? 0 : Mode == kColorCh2 ? 1 : 2;
        k[0] = k[1] = k[2] = b[c];
    }
}

template <int32_t Mode>
void movieColorsBatched(ConstAgingRegion in, AgingRegion out, AgingGenerator& generator) {
    if (in.width <= 0 || in.height <= 0) return;
    DrawBatches batches(generator.state);
    std::array<uint32_t, kBatch> draws;
    int used = kBatch;
    uint32_t last = generator.state;
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* src = in.pixel(0, y);
        uint8_t* dst = out.pixel(0, y);
        for (int32_t x = 0; x < in.width; ++x, src += 3, dst += 3) {
            if (used == kBatch) {
                batches.next(draws);
                used = 0;
            }
            const uint32_t r = draws[used++];
            uint8_t k[3];
            baseValues<Mode>(src, k);
            // Bits 12, 20 and 28 of the draw add 16 to bytes 0, 1 and 2.
            const uint32_t noise = (r >> 8) & 0x101010u;
            dst[0] = static_cast<uint8_t>(kLifted[k[0]] + (noise & 0xFF));
            dst[1] = static_cast<uint8_t>(kLifted[k[1]] + ((noise >> 8) & 0xFF));
            dst[2] = static_cast<uint8_t>(kLifted[k[2]] + (noise >> 16));
            last = r;
        }
    }
    generator.state = last;
}

void movieColorsPortableByMode(ConstAgingRegion in, AgingRegion out, int32_t mode,
                               AgingGenerator& generator) {
    aging::withMovieColorsMode(
        mode, [&](auto m) { movieColorsBatched<decltype(m)::value>(in, out, generator); });
}

}  // namespace

MovieColorsKernel agingMovieColorsPortable() {
    return &movieColorsPortableByMode;
}

}  // namespace zk
