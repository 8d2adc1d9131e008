#pragma once
// What one zkefx.Filter holds: a chain of the host layer with its one filter,
// made by class id through the module, connected for the frames it is given
// (top line first, as NumPy arrays store pictures; a new size or format
// reconnects it), and the steps (puts and a map) given before the first frame,
// which wait for the connection so that they clamp against the real frame as
// `zkefx render --set` does. Nothing here knows Python: the module turns arrays
// into frame views and back.
//
// One mutex keeps the chain whole: frames, puts and reads may come from any
// thread, one at a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/frame.h"
#include "hosts/common/host_graph.h"

namespace zk::py {

// The largest thread count a filter takes (as the command's --threads).
inline constexpr int kMaxThreads = 256;

// One put as made: the property, the value given and the value the filter
// stored (its clamp), or the value given while it waits for the first frame.
struct PutResult {
    std::string_view property;
    int32_t given = 0;
    int32_t stored = 0;
    bool waiting = false;
};

class FilterSession {
  public:
    // The filter whose host name is `effect` (any case). Every filter starts
    // from the settings table's defaults, not from the user's stored settings,
    // and never stores them. Throws host::UsageError for an unknown effect,
    // host::HostFailure when the filter cannot be made.
    FilterSession(std::string_view effect, uint32_t seed, int threads);
    ~FilterSession();

    const FilterDescriptor& descriptor() const { return descriptor_; }
    uint32_t seed() const { return seed_; }
    int threads() const { return threads_; }
    bool takesMap() const { return takesMap_; }

    // Puts the values (in the order inPutOrder says) through the filter's
    // automation interface, at once when connected, else once it connects.
    // Every property is checked before anything is put. Throws host::UsageError.
    std::vector<PutResult> put(const std::vector<std::pair<std::string, int32_t>>& values);
    // A property's value: the filter's, or the last one waiting for it.
    int32_t get(std::string_view property) const;
    // Bump Map's map image (24-bit, any stride), copied; handed
    // to SetMapBuffer (which switches UseBuffer on) at once when connected,
    // else once connected. Throws host::UsageError for a filter without a map.
    void setMap(ConstFrameView map);

    // Runs one frame: `in` and `out` are views of the same size, packed top
    // line first (as the pins carry frames, so that they go through as they
    // stand; the chain would copy others), apart in memory. Connects
    // (or reconnects) the chain for the frame's size and format first and makes
    // the waiting steps; returns their results. Throws host::HostFailure.
    std::vector<PutResult> process(ConstFrameView in, FrameView out, host::PixelFormat format);
    // Ends the stream: stateful effects start over with the next frame.
    void reset();

    // The lowest addresses of the last frame's input and output buffers.
    std::pair<const void*, const void*> lastBuffers() const;

  private:
    struct Step {
        int field = -1;  // a put of this field, or the map when -1
        int32_t value = 0;
    };
    // The steps as they are made: in the order given, except that the edges of
    // the effect area come after the others, each with the last value given for
    // it, far edges first (Right, Bottom, Left, Top). Each edge put clamps
    // against the edges stored at that moment; in this order the puts reach
    // the area asked for whatever area was stored before, as the command and
    // the plugins put them.
    std::vector<Step> inPutOrder(const std::vector<Step>& steps) const;
    void connect(int32_t width, int32_t height, host::PixelFormat format);
    PutResult putNow(int field, int32_t value);
    void applyMap();

    const FilterDescriptor& descriptor_;
    const uint32_t seed_;
    const int threads_;
    mutable std::mutex mutex_;
    std::unique_ptr<host::HostGraph> graph_;
    host::HostFilter* filter_ = nullptr;
    bool takesMap_ = false;
    bool connected_ = false;
    FrameLayout layout_;
    std::vector<Step> waiting_;
    // The map image, packed top line first (empty: none given).
    std::vector<uint8_t> map_;
    int32_t mapWidth_ = 0, mapHeight_ = 0;
    std::pair<const void*, const void*> lastBuffers_{nullptr, nullptr};
};

}  // namespace zk::py
