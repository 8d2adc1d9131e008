// Cost of one 1920x1080 frame through the command's YUV <-> BGR rows, for every
// matrix and range and each row level this machine runs. Names:
// rows/to_bgr|to_yuv/MATRIX_RANGE/plain|avx2/1920x1080.
// Times are the thread's processor time. Counter: ratio_to_bt601 (this time / the
// BT.601 limited-range rows' time, same direction and level, frames in turn):
// the matrices differ only in their integers.
#include <benchmark/benchmark.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

#include "hosts/cli/yuv_convert.h"

namespace {

using namespace zk::cli::yuv;

constexpr int kWidth = 1920, kHeight = 1080;

struct Setting {
    const char* name;
    Matrix matrix;
    Range range;
};
constexpr Setting kSettings[] = {
    {"bt601_limited", Matrix::Bt601, Range::Limited},
    {"bt601_full", Matrix::Bt601, Range::Full},
    {"bt709_limited", Matrix::Bt709, Range::Limited},
    {"bt709_full", Matrix::Bt709, Range::Full},
    {"bt2020_limited", Matrix::Bt2020, Range::Limited},
    {"bt2020_full", Matrix::Bt2020, Range::Full},
};

// A frame of random planes and packed BGR.
struct Planes {
    std::vector<uint8_t> y, u, v, bgr;
    Planes()
        : y(size_t{kWidth} * kHeight),
          u(size_t{kWidth / 2} * (kHeight / 2)),
          v(u.size()),
          bgr(size_t{kWidth} * kHeight * 3) {
        std::mt19937 random(1);
        for (auto* plane : {&y, &u, &v, &bgr})
            for (uint8_t& b : *plane) b = static_cast<uint8_t>(random());
    }
};

struct Rows {
    ToBgrRow toBgr;
    ToYuvRows toYuv;
};

void frameToBgr(const Rows& rows, const Coefficients& k, Planes& p) {
    for (int row = 0; row < kHeight; ++row)
        rows.toBgr(k, p.y.data() + size_t{kWidth} * row,
                   p.u.data() + size_t{kWidth / 2} * (row / 2),
                   p.v.data() + size_t{kWidth / 2} * (row / 2),
                   p.bgr.data() + size_t{kWidth} * 3 * row, kWidth);
}

void frameToYuv(const Rows& rows, const Coefficients& k, Planes& p) {
    for (int row = 0; row < kHeight; row += 2)
        rows.toYuv(k, p.bgr.data() + size_t{kWidth} * 3 * row,
                   p.bgr.data() + size_t{kWidth} * 3 * (row + 1), p.y.data() + size_t{kWidth} * row,
                   p.y.data() + size_t{kWidth} * (row + 1),
                   p.u.data() + size_t{kWidth / 2} * (row / 2),
                   p.v.data() + size_t{kWidth / 2} * (row / 2), kWidth);
}

using FrameFunction = void (*)(const Rows&, const Coefficients&, Planes&);

// This thread's processor time: on a shared machine, what the rows cost
// without the time other processes took the processor away.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Each iteration converts a frame with the setting's coefficients and one with
// BT.601 limited range's, in turn, so that the ratio holds when the machine's
// speed drifts; the time reported is the setting's.
void frame(benchmark::State& state, FrameFunction run, Rows rows, Setting setting) {
    Planes planes;
    const Coefficients& k = coefficientsOf(setting.matrix, setting.range);
    const Coefficients& bt601 = coefficientsOf(Matrix::Bt601, Range::Limited);
    double own = 0, reference = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        run(rows, k, planes);
        benchmark::DoNotOptimize(planes.bgr.data());
        benchmark::DoNotOptimize(planes.y.data());
        const double t1 = threadSeconds();
        run(rows, bt601, planes);
        benchmark::DoNotOptimize(planes.bgr.data());
        benchmark::DoNotOptimize(planes.y.data());
        const double t2 = threadSeconds();
        state.SetIterationTime(t1 - t0);
        own += t1 - t0;
        reference += t2 - t1;
    }
    state.counters["ratio_to_bt601"] = own / reference;
}

int registerAll() {
    std::vector<std::pair<std::string, Rows>> levels = {
        {"plain", {&toBgrRowPlain, &toYuvRowsPlain}}};
    if (avx2ToBgrRow() && avx2ToYuvRows())
        levels.push_back({"avx2", {avx2ToBgrRow(), avx2ToYuvRows()}});
    const std::pair<const char*, FrameFunction> directions[] = {{"to_bgr", &frameToBgr},
                                                                {"to_yuv", &frameToYuv}};
    for (const auto& [direction, run] : directions)
        for (const auto& [level, rows] : levels)
            for (const Setting& s : kSettings) {
                const std::string name =
                    "rows/" + std::string(direction) + "/" + s.name + "/" + level + "/1920x1080";
                benchmark::RegisterBenchmark(name.c_str(), frame, run, rows, s)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
    return 0;
}

const int registered = registerAll();

}  // namespace
