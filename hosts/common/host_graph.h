#pragma once
// The one host layer every host stands on (the zkefx command, the GStreamer
// elements, the frei0r plugins, the studio): filters made by class id, typed
// puts by property name from the settings tables, host options, connecting a
// chain apart from running it, and a synchronous per-frame path.
//
// Hosts reach the filters only through the interfaces a graph host uses:
// class objects, pins and media samples, the automation interfaces and the
// host-options interface the filter object offers.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame.h"
#include "core/settings_table.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/dshow/interfaces.h"

namespace zk::host {

// A host's mistake (unknown property, bad value): the command exits 2 for it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Something failed while making, connecting or running filters: exit 1. `code`
// is the failing HRESULT when there is one.
struct HostFailure : std::runtime_error {
    HostFailure(const std::string& what, HRESULT code = E_FAIL)
        : std::runtime_error(what), code(code) {}
    HRESULT code;
};

// What a host asks of every filter it makes, through the filter's host-options
// interface (no casts to the filter class).
struct HostOptions {
    uint32_t seed = 1;              // random generator's starting state, where the effect has one
    int threads = 1;                // row-slice threads; 0: every hardware thread
    bool commitOnDestroy = false;   // write the settings to the registry when destroyed
};

// The frame format a chain is connected for: 24-bit BGR, or 8-bit grey, which
// the filters pass through.
enum class PixelFormat { Bgr24, Grey8 };

// One filter of a chain, made by class id.
class HostFilter {
  public:
    virtual ~HostFilter() = default;
    virtual const CLSID& classId() const = 0;
    virtual const FilterDescriptor& descriptor() const = 0;
    virtual IBaseFilter* filter() const = 0;
    virtual IDispatch* automation() const = 0;  // the effect interface (IZKE...)
    virtual IDispatch* common() const = 0;      // IZKMCommon

    // Puts a property by its name (any case) through the automation interface,
    // `text` parsed for the property's type: booleans 0/1/true/false, integers
    // and enumerations decimal or 0x hex. Throws UsageError.
    virtual void put(std::string_view property, std::string_view text) = 0;
    virtual void put(std::string_view property, int32_t value) = 0;
    // Reads a property through the automation interface. Throws UsageError.
    virtual int32_t get(std::string_view property) const = 0;
    // Bump Map's map image (bottom-up 24-bit rows), then UseBuffer on. Throws
    // UsageError for a filter without SetMapBuffer.
    virtual void setMap(ConstFrameView map) = 0;
    // ImportSettings / ExportSettings / CommitSettings through IZKMCommon.
    // Throws HostFailure.
    virtual void importSettings(const std::string& iniPath) = 0;
    virtual void exportSettings(const std::string& iniPath) = 0;
    virtual void commitSettings() = 0;
};

// A chain of filters between a host's frames: source → filters → sink, a real
// filter graph. Connect first (puts then clamp against the real frame size),
// then run frames through it one at a time.
class HostGraph {
  public:
    static std::unique_ptr<HostGraph> create(HostOptions options = {});
    virtual ~HostGraph() = default;

    // Appends a filter made by class id (through the module) or by its
    // property name ("lens"). Throws UsageError / HostFailure.
    virtual HostFilter& add(const CLSID& classId) = 0;
    virtual HostFilter& add(std::string_view name) = 0;
    virtual std::vector<HostFilter*> filters() const = 0;

    // Connects the chain for frames of this size and format. Connecting again
    // with another size reconnects (streaming stops first). Throws HostFailure
    // when a filter refuses the format.
    virtual void connect(int32_t width, int32_t height, PixelFormat format = PixelFormat::Bgr24) = 0;
    // Runs one frame through the chain: `in` is read, the output is written
    // into `out` (same size; any stride, negative for top-down buffers).
    // Streaming starts with the first frame. Throws HostFailure with the code
    // of a filter's failure.
    virtual void process(ConstFrameView in, FrameView out) = 0;
    // Ends streaming: stateful effects start over with the next frame, as
    // after a stop (GStreamer flushes and seeks, a re-render).
    virtual void stop() = 0;
};

}  // namespace zk::host
