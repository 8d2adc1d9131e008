// The Python module's `f(frame, out=buf)` at 1920 × 1080, run as a Python
// statement by an embedded interpreter, next to zk_bench's routine for the same
// effect (its selected kernels, default settings) on the same frame and the
// same number of threads, the two by turns. Counter ratio_to_routine: the
// module's median time / the routine's.
#include <benchmark/benchmark.h>
#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "core/frame.h"
#include "core/slice_executor.h"
#include "effects/effect_variants.h"

namespace {

namespace py = pybind11;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

py::dict& pythonGlobals() {
    static py::scoped_interpreter interpreter;
    static py::dict globals = [] {
        py::module_::import("sys").attr("path").attr("insert")(0, ZKEFX_PYTHON_DIR);
        py::dict g;
        py::exec("import numpy, zkefx", g);
        return g;
    }();
    return globals;
}

// The effect's routine on the Python frame's own memory (packed rows, top line
// first, seen bottom-up), connected, streaming and run once before any time is
// taken.
struct RoutineRig {
    zk::FrameLayout layout = *zk::makeFrameLayout(kWidth, kHeight, 24).layout;
    std::unique_ptr<zk::SliceExecutor> pool;
    std::unique_ptr<zk::Effect> effect;
    const uint8_t* in;
    std::vector<uint8_t> out = std::vector<uint8_t>(layout.bytes);
    RoutineRig(const zk::EffectVariants& entry, int threads, const uint8_t* frame)
        : pool(zk::makeThreadPoolExecutor(threads)),
          effect(entry.make(entry.selected())),
          in(frame) {
        effect->setSliceExecutor(pool.get());
        effect->connectInput(kWidth, kHeight);
        effect->startStreaming();
        run();
    }
    ~RoutineRig() { effect->stopStreaming(); }
    void run() {
        effect->transform24(zk::viewPacked(in, layout, zk::RowOrder::TopDown),
                            zk::viewPacked(out.data(), layout, zk::RowOrder::TopDown));
        benchmark::DoNotOptimize(out.data());
    }
};

void pythonCall(benchmark::State& state, const zk::EffectVariants* entry, int threads) {
    py::dict& g = pythonGlobals();
    g["name"] = std::string(entry->descriptor.hostName);
    g["threads"] = threads;
    py::exec(R"(
f = zkefx.Filter(name, threads=threads)
frame = numpy.empty((1080, 1920, 3), numpy.uint8)
frame.reshape(-1)[:] = (numpy.arange(frame.size) * 7 ^ numpy.arange(frame.size) >> 11
                        ^ numpy.arange(frame.size) >> 5).astype(numpy.uint8)
buf = numpy.empty_like(frame)
f(frame, out=buf)
)",
             g);
    // The statement as a Python loop runs it: compiled once, evaluated each time.
    const py::object code = py::reinterpret_steal<py::object>(
        Py_CompileString("f(frame, out=buf)", "<bench>", Py_eval_input));
    if (!code) throw py::error_already_set();
    const py::array frame = g["frame"].cast<py::array>();
    RoutineRig rig(*entry, threads, static_cast<const uint8_t*>(frame.data()));
    zk::bench::byTurns(
        state,
        [&] {
            PyObject* result = PyEval_EvalCode(code.ptr(), g.ptr(), g.ptr());
            if (!result) throw py::error_already_set();
            Py_DECREF(result);
        },
        [&] { rig.run(); });
    py::exec("del f, frame, buf", g);
}

const bool registered = [] {
    for (const zk::EffectVariants& entry : zk::effectVariants())
        for (const int threads : {1, zk::hardwareThreads()})
            benchmark::RegisterBenchmark(("python/" + std::string(entry.descriptor.hostName) +
                                          "/1920x1080/threads:" + std::to_string(threads))
                                             .c_str(),
                                         pythonCall, &entry, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
    return true;
}();

}  // namespace
