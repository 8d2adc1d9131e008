#pragma once
// What one GStreamer element instance holds besides its GObject: the filter
// graph with its one filter, the settings put before the filter connects, the
// generator seed and the map image. The element's property calls, its caps
// changes, its transform and its flushes all come here; one lock keeps the
// graph whole between the application's threads and the streaming thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/frame.h"
#include "hosts/common/host_graph.h"
#include "hosts/common/plugin_settings.h"

namespace zk::gst {

class ElementSession {
  public:
    explicit ElementSession(const plugin::PluginFilter& filter);
    ~ElementSession();

    const FilterDescriptor& descriptor() const { return filter_.descriptor(); }

    // A setting by field index. Before the filter has connected, the value waits
    // and is put once it connects (in plugin::reachingOrder), so that it clamps
    // against the real frame size, as `zkefx render --set` does; afterwards it
    // is put at once through the filter's interface.
    void setSetting(int field, int32_t value);
    // The filter's value once connected, else the waiting value or the default.
    int32_t setting(int field) const;

    // The generator's starting state, from the next stream start on.
    void setSeed(uint32_t seed);
    uint32_t seed() const;

    // Threads for each frame's row slices (0: every hardware thread, 1: the
    // streaming thread alone), from the process's shared pool of that size;
    // taken by a new filter, which keeps the settings.
    void setThreads(int threads);
    int threads() const;

    // Bump Map's map image file (empty: none), read and handed over at once when
    // connected, else once it connects. Throws host::HostFailure or
    // host::UsageError for a file that cannot be read or a filter without a map.
    void setMapLocation(const std::string& path);
    std::string mapLocation() const;

    // The frame size and format of the caps. False when the filter refuses them;
    // frames then pass through unchanged.
    bool connect(int32_t width, int32_t height, host::PixelFormat format);
    // One frame through the filter (or copied when the filter refused the size).
    // Top-down views of packed buffers (GStreamer's default stride) are handed to
    // the filter without a copy. Throws host::HostFailure.
    void process(ConstFrameView in, FrameView out);
    // Streaming ends (flush, seek, stop): stateful effects start over with the
    // next frame, and a changed seed applies.
    void restart();

  private:
    void build();
    // The filter goes, its settings wait for the next one.
    void dropFilterKeepingSettings();
    void applyWaiting();
    void applyMap(const std::string& path);

    const plugin::PluginFilter& filter_;
    mutable std::mutex mutex_;
    std::unique_ptr<host::HostGraph> graph_;
    host::HostFilter* hostFilter_ = nullptr;
    uint32_t seed_ = 1;
    uint32_t graphSeed_ = 1;
    int threads_ = 0;
    bool connected_ = false;
    bool refused_ = false;
    int32_t width_ = 0, height_ = 0;
    host::PixelFormat format_ = host::PixelFormat::Bgr24;
    // Values waiting for the connection, by field.
    std::vector<std::optional<int32_t>> waiting_;
    std::string mapLocation_;
    bool mapWaiting_ = false;
};

}  // namespace zk::gst
