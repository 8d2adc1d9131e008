/*
 * Copies the input and then paints up to four passes over it in a fixed order: movie colours,
 * scratches, pits, dust. start has to run before the first frame of a stream, and frame once per
 * streamed frame in order, because live scratches, burst counts and the seed carry over. The
 * passes share one number sequence through next, so a draw that is added, dropped or moved changes
 * the random choices after it.
 */
#include "tests/effects/aging/aging_oracle.h"

#include <algorithm>
#include <cstring>

#include "effects/aging/aging_settings.h"

namespace zk::test {
namespace {

// East, north-east, north, ... south-east, rows counted upward.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

struct Region {
    TestFrame& out;
    int32_t x0, y0, w, h;
    uint8_t* at(int32_t x, int32_t y) { return out.pixel(x0 + x, y0 + y); }
    void paint(int32_t x, int32_t y, uint32_t colorref) {
        uint8_t* p = at(x, y);
        p[0] = uint8_t(colorref >> 16);  // blue
        p[1] = uint8_t(colorref >> 8);   // green
        p[2] = uint8_t(colorref);        // red
    }
};

}  // namespace

void FilmOracle::start(const std::array<int32_t, 25>& v, int32_t W, int32_t H) {
    dustFrames = pitFrames = 0;
    int64_t area = int64_t{W} * H;
    if (v[kAgingEffectAreaEnabled])
        area = int64_t{v[kAgingRight] - v[kAgingLeft]} * (v[kAgingBottom] - v[kAgingTop]);
    // A 640 × 480 frame gives 307200 / 30720 = 10. The lower bound of 1 keeps the remainders taken
    // by the unit in the pits and dust passes from dividing by zero.
    unit = std::max<int64_t>(1, area / 30720);
}

void FilmOracle::frame(const std::array<int32_t, 25>& v, const TestFrame& in, TestFrame& expected) {
    std::memcpy(expected.data(), in.data(), in.bytes());
    if (!v[kAgingEnabled]) return;
    const int32_t W = in.width(), H = in.height();
    const bool area = v[kAgingEffectAreaEnabled] != 0;
    // Rows count upward but the area settings count down from the top, so with H = 480 and bottom
    // = 400 the area starts at row 80.
    Region R = area ? Region{expected, v[kAgingLeft], H - v[kAgingBottom],
                             v[kAgingRight] - v[kAgingLeft], v[kAgingBottom] - v[kAgingTop]}
                    : Region{expected, 0, 0, W, H};
    const int32_t w = R.w, h = R.h;

    if (v[kAgingEnableMovieColors]) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* b = in.view().pixel(R.x0 + x, R.y0 + y);
                uint32_t k = 0;
                switch (v[kAgingMovieColors]) {
                    case 1:
                        k = b[0] | b[1] << 8 | b[2] << 16;
                        break;
                    case 2:
                        k = b[0] * 0x010101u;
                        break;
                    case 4:
                        k = b[1] * 0x010101u;
                        break;
                    case 8:
                        k = b[2] * 0x010101u;
                        break;
                    case 16:
                        k = ((11 * b[0] + 61 * b[1] + 28 * b[2]) / 100) * 0x010101u;
                        break;
                }
                const uint32_t r = next();
                // Each byte becomes k - k/4 + 24, plus 16 if its noise bit is set: 200 gives 174
                // or 190. Results stay within 24 to 232, so three bytes fit one word without
                // spilling into each other.
                const uint32_t o = ((r >> 8) & 0x101010) - ((k >> 2) & 0x3F3F3F) + k + 0x181818;
                uint8_t* p = R.at(x, y);
                p[0] = uint8_t(o), p[1] = uint8_t(o >> 8), p[2] = uint8_t(o >> 16);
            }
    }

    if (v[kAgingEnableScratches]) {
        const int32_t L = area ? v[kAgingScratchHeight] * h / H : v[kAgingScratchHeight];
        int g = 0, rd = 0;  // green and red of the last painted pixel
        for (int i = 0; i < std::min(v[kAgingMaximumScratches], 100); ++i) {
            Scratch& s = scratches[i];
            // A free slot comes alive with chance 1 in 16, for 2 to 33 frames, and is not painted
            // in this frame. Position and speed are in 1/256 pixel, so it moves at most one pixel
            // a frame.
            if (s.life == 0) {
                if (next() >> 28) continue;
                s.life = int32_t(next() >> 27) + 2;
                s.pos = int32_t(next() % uint32_t(w * 256));
                s.vel = int32_t(next()) >> 23;
                s.skip = h == 1 ? 1 : int32_t(next() % uint32_t(h - 1)) + 1;
                continue;
            }
            s.pos += s.vel;
            if (s.pos < 0 || s.pos >= w * 256) {
                s.life = 0;
                // Ends the whole pass: later slots neither move nor draw numbers in this frame.
                break;
            }
            int32_t skip = s.skip;
            s.skip = 0;
            int32_t len = --s.life ? L : int32_t(next() % uint32_t(h));
            const int32_t y0 = int32_t(next() % uint32_t(h));
            // skip shortens only the first painting. With h = 100 and len = 50, y0 = 60 and skip =
            // 30 paint rows 60 to 79; y0 = 80 and skip = 10 reach 120, so rows 80 to 99 are
            // painted instead.
            if (y0 - skip + len > h) len = h - y0, skip = 0;
            for (int32_t y = y0; y < y0 + len - skip; ++y) {
                uint8_t* p = R.at(s.pos >> 8, y);
                // Blue is made from the pixel's old red, while green and red build on the last
                // painted pixel, even one of an earlier scratch. Overflow carries on: old red 230
                // gives 262, so blue is 255 and green gains 1.
                const int b = p[2] + 32;
                const int gn = (g & 0xFE) + 32 + (b > 255);
                const int rn = (rd & 0xFE) + 32 + (gn > 255);
                p[0] = uint8_t(std::min(b, 255));
                g = std::min(gn, 255);
                rd = std::min(rn, 255);
                p[1] = uint8_t(g);
                p[2] = uint8_t(rd);
            }
        }
    }

    const auto colorOf = [&](int32_t type, int32_t custom, uint32_t builtIn) -> uint32_t {
        if (type == 1) return next() & 0xFFFFFF;
        if (type == 4) return uint32_t(custom);
        return builtIn;
    };

    // Start points are drawn modulo w - 1 and h - 1, which would divide by zero for a side of one
    // pixel.
    if (v[kAgingEnablePits] && !(area && (w == 1 || h == 1))) {
        uint32_t c = colorOf(v[kAgingPitsColorType], v[kAgingPitsColor], 0xC0C0C0);
        const uint32_t u2 = 2 * unit;
        uint32_t n;
        const bool random = v[kAgingRandomPits], always = v[kAgingAlwaysAddPits];
        const bool randomDensity = v[kAgingRandomPitsDensity];
        if (!random && always) {
            n = randomDensity ? next() % u2 + u2 : v[kAgingPitsDensity] * 10;
        } else if (pitFrames) {
            n = next() % u2 + u2;
            --pitFrames;
        } else {
            n = (random || randomDensity) ? next() % u2 : v[kAgingPitsDensity] * 10;
            if ((next() >> 27) == 0) pitFrames = int32_t(next() >> 28) + 20;
        }
        if (random) c = 0xC0C0C0;
        for (uint32_t i = 0; i < n; ++i) {
            int32_t x = int32_t(next() % uint32_t(w - 1));
            int32_t y = int32_t(next() % uint32_t(h - 1));
            // Each of the 0 to 15 steps moves before it paints, so the start point stays unpainted
            // unless the walk returns to it.
            for (uint32_t steps = next() >> 28; steps > 0; --steps) {
                x += int32_t(next() % 3) - 1;
                y += int32_t(next() % 3) - 1;
                if (x < 0 || y < 0 || x >= w || y >= h) break;
                R.paint(x, y, c);
            }
        }
    }

    if (v[kAgingEnableDust]) {
        uint32_t c = colorOf(v[kAgingDustColorType], v[kAgingDustColor], 0x101010);
        const bool random = v[kAgingRandomDust], always = !random && v[kAgingAlwaysAddDust];
        if (!always && dustFrames == 0) {
            // A frame without dust has chance 1 in 16 of setting up 0 to 7 dusty ones. Returning
            // skips no other pass, as dust is the last.
            if ((next() >> 28) == 0) dustFrames = int32_t(next() >> 29);
            return;
        }
        uint32_t n;
        if (random || v[kAgingRandomDustDensity])
            n = (next() >> 27) + 4 * unit;
        else
            n = v[kAgingDustDensity] * 10;
        if (random) c = 0x101010;
        for (uint32_t i = 0; i < n; ++i) {
            int32_t x = int32_t(next() % uint32_t(w));
            int32_t y = int32_t(next() % uint32_t(h));
            uint32_t d = next() >> 29;
            const uint32_t len = next() % uint32_t(unit) + 5;
            for (uint32_t k = 0; k < len; ++k) {
                R.paint(x, y, c);
                x += kDx[d];
                y += kDy[d];
                if (x < 0 || y < 0 || x >= w || y >= h) break;
                // Turns by at most one eighth either way: from direction 0 to 7, 0 or 1.
                d = (d + next() % 3 + 7) % 8;
            }
        }
        if (!always) --dustFrames;
    }
}

}  // namespace zk::test
