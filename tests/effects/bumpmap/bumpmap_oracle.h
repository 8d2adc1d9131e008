#pragma once
// The Bump Map output computed pixel by pixel straight from the relief rule, written
// independently of the effect: the map is looked up per pixel (shifted by the
// offsets, white outside it) instead of placed row by row, and every neighbour is
// read with its wrap instead of through rolling rows.

#include <cmath>
#include <cstdint>

#include "core/effect_area.h"
#include "core/frame.h"

namespace zk::test {

struct BumpSettings {
    int32_t angle = 135, elevation = 45, depth = 3, ambient = 0;
    int32_t xOffset = 0, yOffset = 0;
    bool invert = false;
};

class BumpOracle {
  public:
    BumpOracle(ConstFrameView map, const BumpSettings& s) : map_(map), s_(s) {
        const double rad = 0.017453292519943295;
        lx_ = int32_t(std::cos(s.angle * rad) * std::cos(s.elevation * rad) * 255.0);
        ly_ = int32_t(std::sin(s.angle * rad) * std::cos(s.elevation * rad) * 255.0);
        lz_ = int32_t(255.0 * std::sin(s.elevation * rad));
        comp_ = std::sin(s.elevation * rad);
        nz_ = 1530 / (s.depth == 0 ? 1 : s.depth);
    }

    int32_t lz() const { return lz_; }

    // Height of frame pixel (x, y) of the bump source.
    int32_t height(int32_t x, int32_t y) const {
        const int64_t mx = int64_t{x} - s_.xOffset, my = int64_t{y} - s_.yOffset;
        int32_t index = 255;
        if (mx >= 0 && my >= 0 && mx < map_.width && my < map_.height) {
            const uint8_t* p = map_.pixel(int32_t(mx), int32_t(my));
            index = int32_t(0.11 * p[2] + 0.59 * p[1] + 0.30 * p[0] + 0.001 + 0.5);
        }
        return s_.invert ? 255 - index : index;
    }

    int64_t shade(AreaRect r, int32_t x, int32_t y) const {
        const auto h = [&](int32_t i, int32_t j) {
            return height(r.x0 + (i + r.width) % r.width, r.y0 + (j + r.height) % r.height);
        };
        if (x == 0) return lz_;
        int32_t nx = 0, ny = 0;
        for (int k = -1; k <= 1; ++k) {
            nx += h(x - 1, y + k) - h(x + 1, y + k);
            ny += h(x + k, y + 1) - h(x + k, y - 1);
        }
        if (nx == 0 && ny == 0) return lz_;
        const int64_t d = int64_t{lx_} * nx + int64_t{ly_} * ny + int64_t{nz_} * lz_;
        if (d < 0) return int64_t(s_.ambient * comp_);
        const int64_t sh = int64_t(double(d) / std::sqrt(double(nx * nx + ny * ny + nz_ * nz_)));
        const int64_t t = std::max<int64_t>(int64_t(comp_ * 255.0 - double(sh)), 0);
        return sh + int64_t{s_.ambient} * t / 255;
    }

    // Writes the shaded pixels of `r` into `out`, which holds the expected frame.
    void apply(ConstFrameView in, FrameView out, AreaRect r) const {
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                const int64_t sh = shade(r, x, y);
                const uint8_t* p = in.pixel(r.x0 + x, r.y0 + y);
                uint8_t* o = out.pixel(r.x0 + x, r.y0 + y);
                for (int k = 0; k < 3; ++k) o[k] = uint8_t(p[k] * sh / 255);
            }
    }

  private:
    ConstFrameView map_;
    BumpSettings s_;
    int32_t lx_, ly_, lz_, nz_;
    double comp_;
};

}  // namespace zk::test
