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
#include "platform/com/unknown.h"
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

// What a host asks of every filter it adds, through the filter's host-options
// interface IZKHostOptions (no casts to the filter class). The seed is given to
// every filter each time streaming starts, so a re-render after stop() repeats
// the first one.
struct HostOptions {
    uint32_t seed = 1;  // random generator's starting state, where the effect has one
    int threads = 1;    // row-slice threads; 0: every hardware thread
    // The threads are the process's pool of that size, shared by every filter
    // that asks for it (plugin instances side by side), not each filter's own.
    bool sharedThreads = false;
    bool commitOnDestroy = false;  // write the settings to the registry when destroyed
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
    // The effect's name for hosts ("glasstile").
    std::string_view name() const { return descriptor().hostName; }

    // Puts a property by its name (any case) through the automation interface,
    // `text` parsed for the property's type: booleans 0/1/true/false, integers
    // and enumerations decimal or 0x hex. Throws UsageError.
    virtual void put(std::string_view property, std::string_view text) = 0;
    virtual void put(std::string_view property, int32_t value) = 0;
    // The same by the setting's row of the filter's table (descriptor().settings),
    // for a host that resolved the name once already.
    virtual void put(const SettingDef& setting, int32_t value) = 0;
    virtual int32_t get(const SettingDef& setting) const = 0;
    // Reads a property through the automation interface. Throws UsageError.
    virtual int32_t get(std::string_view property) const = 0;
    // Whether the filter's interface has SetMapBuffer (Bump Map).
    virtual bool takesMap() const = 0;
    // Bump Map's map image (24-bit, any stride; handed over as packed rows of
    // width × 3 bytes, the picture's bottom line first), then UseBuffer on.
    // Throws UsageError for a filter without SetMapBuffer, HostFailure when the
    // filter refuses the map.
    virtual void setMap(ConstFrameView map) = 0;
    // ImportSettings / ExportSettings / CommitSettings through IZKMCommon. A file
    // to import must be readable (the filter's import reads a missing file as
    // one without keys). The import answers the INI keys of the filter the file
    // does not hold: their settings kept their values. Throws HostFailure.
    virtual std::vector<std::string> importSettings(const std::string& iniPath) = 0;
    virtual void exportSettings(const std::string& iniPath) = 0;
    virtual void commitSettings() = 0;
};

// A chain of filters between a host's frames: source → filters → sink, a real
// filter graph. Connect first (puts then clamp against the real frame size),
// then run frames through it one at a time. One thread drives a graph; puts
// may come from other threads while frames go through.
class HostGraph {
  public:
    static std::unique_ptr<HostGraph> create(HostOptions options = {});
    virtual ~HostGraph() = default;

    // Appends a filter made by class id (through the module) or by its host
    // name ("lens"), or a filter made already (a pack filter object). Adding to
    // a connected chain reconnects it at the same size. Throws UsageError (an
    // unknown name) or HostFailure.
    virtual HostFilter& add(const CLSID& classId) = 0;
    virtual HostFilter& add(std::string_view name) = 0;
    virtual HostFilter& add(ComPtr<IBaseFilter> filter) = 0;
    virtual std::vector<HostFilter*> filters() const = 0;

    // Appends the chain of a graph file, each filter with the settings saved in
    // it. Throws HostFailure with the file's problem; nothing is added then.
    virtual void addGraphFile(const std::string& path) = 0;
    // Saves the chain with every filter's current settings to a graph file.
    // Throws HostFailure; the file is left as it was then.
    virtual void saveGraphFile(const std::string& path) const = 0;
    // The bytes saveGraphFile would write to `path`. Throws HostFailure.
    virtual std::string graphFileContent(const std::string& path) const = 0;

    // Connects the chain for frames of this size and format, whose buffers
    // store their rows in `order` (the pins carry top-down frames as bitmaps
    // with a negative height). Connecting again with another size, format or
    // order reconnects (streaming stops first). Throws HostFailure when a
    // filter refuses the format.
    virtual void connect(int32_t width, int32_t height, PixelFormat format = PixelFormat::Bgr24,
                         RowOrder order = RowOrder::BottomUp) = 0;
    // Runs one frame through the chain on the caller's thread: `in` is read,
    // the output is written into `out` (same size; any stride, negative for
    // top-down buffers). A buffer laid out as the pins carry frames (packed
    // rows in the connected order: viewPacked with that order) is handed to
    // the first filter and written by the last one as it stands; any other is
    // copied once on its way. Streaming starts with the first frame. Throws
    // HostFailure with the code of a filter's failure; streaming stops then.
    virtual void process(ConstFrameView in, FrameView out) = 0;
    // Ends streaming: stateful effects start over with the next frame, as
    // after a stop (GStreamer flushes and seeks, a re-render).
    virtual void stop() = 0;
};

}  // namespace zk::host
