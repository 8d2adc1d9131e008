#include "hosts/gstreamer/element_session.h"

#include "hosts/common/map_image.h"

namespace zk::gst {
namespace {
// GStreamer's video buffers store the picture's top line first; the graph is
// connected for such frames, so that mapped buffers of the default stride go
// through the filter as they stand, in and out.
constexpr RowOrder kGstRowOrder = RowOrder::TopDown;
}  // namespace

ElementSession::ElementSession(const plugin::PluginFilter& filter)
    : filter_(filter), waiting_(filter.descriptor().fieldCount()) {}

ElementSession::~ElementSession() = default;

void ElementSession::setSetting(int field, int32_t value) {
    std::lock_guard lock(mutex_);
    if (connected_)
        hostFilter_->put(descriptor().settings[field].property, value);
    else
        waiting_[field] = value;
}

int32_t ElementSession::setting(int field) const {
    std::lock_guard lock(mutex_);
    if (connected_) return hostFilter_->get(descriptor().settings[field].property);
    return waiting_[field].value_or(descriptor().settings[field].defaultValue);
}

void ElementSession::setSeed(uint32_t seed) {
    std::lock_guard lock(mutex_);
    seed_ = seed;
}

uint32_t ElementSession::seed() const {
    std::lock_guard lock(mutex_);
    return seed_;
}

void ElementSession::setMapLocation(const std::string& path) {
    std::lock_guard lock(mutex_);
    mapLocation_ = path;
    mapWaiting_ = !connected_ && !path.empty();
    if (connected_ && !path.empty()) applyMap(path);
}

void ElementSession::setThreads(int threads) {
    std::lock_guard lock(mutex_);
    if (threads == threads_) return;
    threads_ = threads;
    if (graph_ && connected_)
        dropFilterKeepingSettings();
    else if (graph_) {
        hostFilter_ = nullptr;
        graph_.reset();  // nothing put yet: the waiting values wait on
    }
}

int ElementSession::threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

std::string ElementSession::mapLocation() const {
    std::lock_guard lock(mutex_);
    return mapLocation_;
}

bool ElementSession::connect(int32_t width, int32_t height, host::PixelFormat format) {
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
    format_ = format;
    if (!graph_) build();
    try {
        graph_->connect(width, height, format, kGstRowOrder);
    } catch (const host::HostFailure&) {
        connected_ = false;
        refused_ = true;
        return false;
    }
    connected_ = true;
    refused_ = false;
    applyWaiting();
    return true;
}

void ElementSession::process(ConstFrameView in, FrameView out) {
    std::lock_guard lock(mutex_);
    if (!connected_ && !refused_ && graph_ == nullptr) {
        // Rebuilt for a new seed since the last frame: connect as the caps say.
        build();
        try {
            graph_->connect(width_, height_, format_, kGstRowOrder);
            connected_ = true;
            applyWaiting();
        } catch (const host::HostFailure&) {
            refused_ = true;
        }
    }
    if (refused_ || !connected_) return copyFrame(in, out);
    graph_->process(in, out);
}

void ElementSession::restart() {
    std::lock_guard lock(mutex_);
    if (!graph_) return;
    graph_->stop();
    if (seed_ == graphSeed_ || !connected_) return;
    // The seed is the filter's at creation: a new filter takes over the settings.
    dropFilterKeepingSettings();
}

void ElementSession::dropFilterKeepingSettings() {
    for (int field = 0; field < descriptor().fieldCount(); ++field)
        waiting_[field] = hostFilter_->get(descriptor().settings[field].property);
    mapWaiting_ = !mapLocation_.empty();
    hostFilter_ = nullptr;
    graph_.reset();
    connected_ = false;
}

void ElementSession::build() {
    host::HostOptions options;
    options.seed = seed_;
    options.threads = threads_;
    // Elements of a process share their threads: a pipeline of several never
    // runs more slice threads than the machine has.
    options.sharedThreads = true;
    options.commitOnDestroy = false;
    graph_ = host::HostGraph::create(options);
    graphSeed_ = seed_;
    hostFilter_ = &graph_->add(filter_.filterClass->ids.filter);
    // Every element starts from the table's defaults, not from the user's stored
    // settings, so that a pipeline gives the same output on every machine.
    const FilterDescriptor& d = descriptor();
    for (const int field : plugin::reachingOrder(d))
        hostFilter_->put(d.settings[field].property, d.settings[field].defaultValue);
}

void ElementSession::applyWaiting() {
    const FilterDescriptor& d = descriptor();
    for (const int field : plugin::reachingOrder(d))
        if (waiting_[field]) {
            hostFilter_->put(d.settings[field].property, *waiting_[field]);
            waiting_[field].reset();
        }
    // The map last: a file that cannot be read loses no setting.
    if (mapWaiting_) {
        mapWaiting_ = false;
        applyMap(mapLocation_);
    }
}

void ElementSession::applyMap(const std::string& path) {
    const host::MapImage image = host::readPngMap(path);
    hostFilter_->setMap(image.view());
}

}  // namespace zk::gst
