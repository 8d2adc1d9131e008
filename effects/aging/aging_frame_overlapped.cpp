// The frame with the plans of its passes made beside the frame start. The movie
// colours draw once per region pixel, so the generator state after them is known
// before they run (a generator jump). From there the slots move, and the pits'
// and specks' starting states are found, without reading a pixel: one more slice
// of the frame start's run makes these plans while the other slices colour the
// rows. The passes then only paint, in order: the scratches over the coloured
// rows, the pits over them, the dust last.

#include <optional>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_pass_plans.h"

namespace zk {
namespace {

// Runs `task` as one more slice of the first run made through it (or on the
// calling thread when no run is made), beside the slices of `inner`.
template <typename Task>
class TaskBeside final : public SliceExecutor {
  public:
    TaskBeside(SliceExecutor& inner, Task& task) : inner_(inner), task_(task) {}
    int threadCount() const override { return inner_.threadCount(); }
    void run(int32_t count, SliceBody body) override {
        if (done_) return inner_.run(count, body);
        done_ = true;
        // Slice 0 is the task, slices 1 .. count the caller's 0 .. count - 1.
        inner_.run(count + 1, [&](int32_t begin, int32_t end) {
            if (begin == 0) task_(), begin = 1;
            if (begin < end) body(begin - 1, end - 1);
        });
    }
    void finish() {
        if (!done_) task_();
        done_ = true;
    }

  private:
    SliceExecutor& inner_;
    Task& task_;
    bool done_ = false;
};

void frameOverlapped(ConstFrameView in, FrameView out, AreaRect region, const AgingPasses& passes,
                     const AgingKernels& kernels, AgingState& state, SliceExecutor& slices) {
    const bool inRegion = region.width > 0 && region.height > 0;
    if (slices.threadCount() < aging::kParallelWalkThreads)
        return agingFrameBanded()(in, out, region, passes, kernels, state, slices);
    if (!inRegion || !(passes.scratches || passes.pits || passes.dust)) {
        agingReferenceKernels().frame(in, out, region, passes, kernels, state, slices);
        return;
    }
    const AgingRegion area{out.pixel(region.x0, region.y0), out.stride, region.width,
                           region.height};
    // The frame start draws from its own copy; the plans start where it will end.
    AgingGenerator colours = state.generator;
    if (passes.mode != 0)
        state.generator.state =
            agingJump(uint64_t(region.width) * uint64_t(region.height)).apply(colours.state);

    aging::ScratchRuns runs;
    std::optional<aging::NoiseWalks> pits, dust;
    auto plan = [&] {
        if (passes.scratches)
            runs = aging::moveScratches(region.width, region.height, *passes.scratches, state);
        if (passes.pits) {
            pits = aging::beginPits(area, *passes.pits, state);
            aging::planWalks(area, *pits, state.generator);
            // The dust begins where the last pit ends: left to the serial run when
            // the pits take more than one batch.
            if (pits->unplanned > 0) return;
        }
        if (passes.dust) {
            dust = aging::beginDust(area, *passes.dust, state);
            aging::planWalks(area, *dust, state.generator);
        }
    };
    TaskBeside beside(slices, plan);
    kernels.frameStart(in, out, region, passes.mode, kernels.movieColors, colours, beside);
    beside.finish();

    if (passes.scratches) aging::paintScratchRuns(area, runs, slices);
    if (pits) aging::paintWalks(area, *pits, state.generator, slices);
    if (passes.dust) {
        if (!dust) dust = aging::beginDust(area, *passes.dust, state);
        aging::paintWalks(area, *dust, state.generator, slices);
    }
}

}  // namespace

FrameKernel agingFrameOverlapped() {
    return &frameOverlapped;
}

}  // namespace zk
