// The GStreamer element's transform at 1920 × 1080 next to the filter's own
// routine on the same frame, one thread each. Counter ratio_to_routine: the
// element's median time / the routine's, the two run by turns. The
// element's transform is the one GstBaseTransform calls for each buffer
// (frames mapped, handed to the filter graph as views); push_and_pull adds
// GstHarness's queues and the buffer pool.
#include <benchmark/benchmark.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "core/frame.h"
#include "module/class_table.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
const char* const kEffects[] = {"lens", "maze", "glasstile"};

void initGstreamer() {
    static const bool ready = [] {
        gst_init(nullptr, nullptr);
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(ZKEFX_GST_PLUGIN, &error);
        if (!plugin) throw std::runtime_error(error ? error->message : "plugin not loaded");
        gst_object_unref(plugin);
        return true;
    }();
    (void)ready;
}

std::vector<uint8_t> pattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11) ^ (i >> 5));
    return data;
}

// The effect's own routine on a packed frame, connected, streaming and run
// once before any time is taken.
struct RoutineRig {
    zk::FrameLayout layout = *zk::makeFrameLayout(kWidth, kHeight, 24).layout;
    std::vector<uint8_t> in = pattern(layout.bytes);
    std::vector<uint8_t> out = std::vector<uint8_t>(layout.bytes);
    std::unique_ptr<zk::Effect> effect;
    explicit RoutineRig(const std::string& name) : effect(zk::findFilter(name)->create()) {
        effect->connectInput(kWidth, kHeight);
        effect->startStreaming();
        run();
    }
    ~RoutineRig() { effect->stopStreaming(); }
    void run() {
        effect->transform24(zk::viewPacked(in.data(), layout), zk::viewPacked(out.data(), layout));
        benchmark::DoNotOptimize(out.data());
    }
};

// The element and the effect's own routine by turns (zk::bench::byTurns).
template <typename Element>
void alternate(benchmark::State& state, const std::string& name, Element&& element) {
    RoutineRig rig(name);
    zk::bench::byTurns(
        state,
        [&] {
            if (!element()) state.SkipWithError("the element failed");
        },
        [&] { rig.run(); });
}

void routine(benchmark::State& state, std::string name) {
    RoutineRig rig(name);
    for (auto _ : state) rig.run();
}

struct ElementRig {
    GstHarness* harness;
    GstBuffer* in;
    GstBuffer* out;
    explicit ElementRig(const std::string& name) {
        initGstreamer();
        harness = gst_harness_new(("zkefx" + name).c_str());
        const std::string caps = "video/x-raw,format=BGR,width=" + std::to_string(kWidth) +
                                 ",height=" + std::to_string(kHeight) + ",framerate=25/1";
        gst_harness_set_src_caps_str(harness, caps.c_str());
        const size_t bytes = size_t{GST_ROUND_UP_4(kWidth * 3)} * kHeight;
        const std::vector<uint8_t> data = pattern(bytes);
        in = gst_buffer_new_memdup(data.data(), bytes);
        out = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        // The first buffer negotiates and connects the filter.
        gst_buffer_unref(gst_harness_push_and_pull(harness, gst_buffer_ref(in)));
    }
    ~ElementRig() {
        gst_buffer_unref(in);
        gst_buffer_unref(out);
        gst_harness_teardown(harness);
    }
};

void elementTransform(benchmark::State& state, std::string name) {
    ElementRig rig(name);
    GstBaseTransform* trans = GST_BASE_TRANSFORM(rig.harness->element);
    auto* klass = GST_BASE_TRANSFORM_GET_CLASS(trans);
    alternate(state, name, [&] { return klass->transform(trans, rig.in, rig.out) == GST_FLOW_OK; });
}

void elementPushPull(benchmark::State& state, std::string name) {
    ElementRig rig(name);
    alternate(state, name, [&] {
        GstBuffer* out = gst_harness_push_and_pull(rig.harness, gst_buffer_ref(rig.in));
        if (out) gst_buffer_unref(out);
        return out != nullptr;
    });
}

const bool registered = [] {
    for (const std::string name : kEffects) {
        const std::string size = "/1920x1080";
        benchmark::RegisterBenchmark(("gstreamer/routine/" + name + size).c_str(), routine, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("gstreamer/transform/" + name + size).c_str(),
                                     elementTransform, name)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("gstreamer/push_and_pull/" + name + size).c_str(),
                                     elementPushPull, name)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    return true;
}();

}  // namespace
