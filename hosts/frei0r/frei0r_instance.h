#pragma once
// One frei0r instance: a filter graph with its one filter, connected for the
// instance's frame size at construction, the parameter values the host set,
// and the one 24-bit frame the filter writes its output into (an alpha plane
// of a byte per pixel is added once the input is not opaque or the host hands
// the same buffer as input and output; see update).
//
// A host may call an instance from several threads at once (MLT renders frames
// side by side): every call takes the instance's lock, so calls on one instance
// run one after another, each on the instance's frame alone. Calls on different
// instances run at the same time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/slice_executor.h"
#include "hosts/common/frei0r_parameters.h"
#include "hosts/common/host_graph.h"

namespace zk::frei0r {

class Instance {
  public:
    // Throws host::HostFailure when no filter can be made.
    Instance(const plugin::PluginFilter& filter, const std::vector<Parameter>& parameters,
             int32_t width, int32_t height);
    ~Instance();

    // Parameter values as frei0r passes them: a double for BOOL and DOUBLE, three
    // floats for COLOR. A value is put into the filter at the next update, when it
    // changed (in plugin::reachingOrder).
    void setDouble(int index, double value);
    double getDouble(int index) const;
    void setColour(int index, Colour colour);
    Colour getColour(int index) const;

    // One frame: `in` and `out` are width × height BGRA pixels, top line first;
    // they may be the same buffer. Throws host::HostFailure, with the input
    // passed through to `out`.
    void update(const uint8_t* in, uint8_t* out);

  private:
    struct Value {
        double number = 0;
        Colour colour;
        bool changed = false;
    };
    void build();
    void putChanged();
    // Runs body(top line, line count) over the frame's lines, on `pool` in
    // slices for large frames, else once on the calling thread.
    template <typename Body>
    void overLines(SliceExecutor* pool, Body&& body) const;
    // Lines top .. top + lines - 1 of a packed 24-bit frame stored top line first.
    FrameView linesOf(uint8_t* frame, int32_t top, int32_t lines) const;
    uint8_t* alphaLine(int32_t top);

    mutable std::mutex mutex_;  // held by every public call
    const plugin::PluginFilter& filter_;
    const std::vector<Parameter>& parameters_;
    const int32_t width_, height_;
    std::unique_ptr<host::HostGraph> graph_;
    std::shared_ptr<SliceExecutor> linePool_;  // the frame conversions' threads
    host::HostFilter* hostFilter_ = nullptr;
    bool refused_ = false;           // the filter refuses this frame size: frames pass unchanged
    std::vector<int> order_;         // fields in plugin::reachingOrder
    std::vector<int> indexOfField_;  // parameter index of each field
    std::vector<Value> values_;
    int seedIndex_ = -1;
    uint32_t graphSeed_ = 1;
    FrameLayout layout_;          // packed 24-bit rows, stored top line first
    std::vector<uint8_t> frame_;  // the filter's output
    std::vector<uint8_t> alpha_;  // the input's alpha, when kept
};

}  // namespace zk::frei0r
