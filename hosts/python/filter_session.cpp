/*
 * Runs one filter inside a host graph: the constructor builds the graph and puts the defaults, and
 * process connects it for the frame, makes the waiting steps and then runs the frame. put and
 * setMap act at once while connected and otherwise queue steps in waiting_. mutex_ guards the
 * graph, the queue, the map and the connection state. connect, putNow and applyMap take no lock
 * themselves, so their callers must hold it.
 */
#include "hosts/python/filter_session.h"

#include <cstring>

#include "hosts/common/setting_values.h"
#include "hosts/python/effect_catalog.h"

namespace zk::py {
namespace {

// NumPy arrays store a picture's top line first; the chain is connected for
// such frames, so a C-contiguous array of packed rows goes through as it stands.
constexpr RowOrder kArrayRowOrder = RowOrder::TopDown;

// The effect-area edges in the order they are put: far edges first.
constexpr PutRule kEdgeOrder[] = {PutRule::EdgeRight, PutRule::EdgeBottom, PutRule::EdgeLeft,
                                  PutRule::EdgeTop};

}  // namespace

FilterSession::FilterSession(std::string_view effect, uint32_t seed, int threads)
    : descriptor_(findEffect(effect).descriptor), seed_(seed), threads_(threads) {
    host::HostOptions options;
    options.seed = seed;
    options.threads = threads;
    options.commitOnDestroy = false;
    graph_ = host::HostGraph::create(options);
    filter_ = &graph_->add(findEffect(effect).ids.filter);
    takesMap_ = filter_->takesMap();
    // The table's defaults, so that a filter gives the same output on every
    // machine, whatever was stored before.
    std::vector<Step> defaults;
    for (int field = 0; field < descriptor_.fieldCount(); ++field)
        defaults.push_back({field, descriptor_.settings[field].defaultValue});
    // The defaults go straight to the filter, before any connection, and never enter waiting_.
    for (const Step& step : inPutOrder(defaults))
        filter_->put(descriptor_.settings[step.field].property, step.value);
}

// Edges given as Left 10, Left 20, Right 100 with another setting between them come out as that
// setting, Right 100, Left 20. The field < 0 test must come first, since a map step has no entry
// in the settings table.
std::vector<FilterSession::Step> FilterSession::inPutOrder(const std::vector<Step>& steps) const {
    std::vector<Step> ordered;
    for (const Step& step : steps)
        if (step.field < 0 || !host::isAreaEdge(descriptor_.settings[step.field]))
            ordered.push_back(step);
    // With a stored right edge of 50, a left edge of 60 put first would clamp against 50; putting
    // a right edge of 100 first makes room for it.
    for (const PutRule edge : kEdgeOrder)
        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            if (step->field >= 0 && descriptor_.settings[step->field].put == edge) {
                // The search runs from the back, so the first match is the last value given and
                // earlier ones are dropped.
                ordered.push_back(*step);
                break;
            }
    return ordered;
}

FilterSession::~FilterSession() = default;

std::vector<PutResult> FilterSession::put(
    const std::vector<std::pair<std::string, int32_t>>& values) {
    std::vector<Step> steps;
    for (const auto& [property, value] : values) {
        const int field = descriptor_.findProperty(property);
        if (field < 0)
            throw host::UsageError("effect " + std::string(descriptor_.hostName) +
                                   " has no setting " + property);
        steps.push_back({field, value});
    }
    std::lock_guard lock(mutex_);
    std::vector<PutResult> results;
    // While connected, the results follow put order, and an edge given twice yields one result.
    // While waiting, there is one result per value in the order given, and process does the
    // ordering later.
    for (const Step& step : connected_ ? inPutOrder(steps) : steps) {
        if (connected_) {
            results.push_back(putNow(step.field, step.value));
        } else {
            waiting_.push_back(step);
            results.push_back(
                {descriptor_.settings[step.field].property, step.value, step.value, true});
        }
    }
    return results;
}

int32_t FilterSession::get(std::string_view property) const {
    const int field = descriptor_.findProperty(property);
    if (field < 0)
        throw host::UsageError("effect " + std::string(descriptor_.hostName) + " has no setting " +
                               std::string(property));
    std::lock_guard lock(mutex_);
    // Newest first, so the last queued value wins. It is the value as given, which the filter may
    // still clamp once the first frame connects it.
    for (auto step = waiting_.rbegin(); step != waiting_.rend(); ++step)
        if (step->field == field) return step->value;
    return filter_->get(descriptor_.settings[field].property);
}

void FilterSession::setMap(ConstFrameView map) {
    if (!takesMap_)
        throw host::UsageError("effect " + std::string(descriptor_.hostName) +
                               " takes no map (its interface has no SetMapBuffer)");
    if (map.bytesPerPixel != 3 || map.width <= 0 || map.height <= 0)
        throw host::UsageError("a map is a 24-bit picture");
    // The packed rows carry no padding. For a 2 x 3 map a row is 6 bytes, and view row 0 lands at
    // offset 12, the last line.
    const size_t row = static_cast<size_t>(map.width) * 3;
    std::vector<uint8_t> packed(row * static_cast<size_t>(map.height));
    // The view's row 0 is the picture's bottom line: packed here top line first.
    for (int32_t y = 0; y < map.height; ++y)
        std::memcpy(packed.data() + row * static_cast<size_t>(map.height - 1 - y), map.row(y), row);
    // Packing is done before locking, so a running frame holds up only the exchange of the
    // picture.
    std::lock_guard lock(mutex_);
    map_ = std::move(packed);
    mapWidth_ = map.width;
    mapHeight_ = map.height;
    // A queued map step carries no picture: applyMap reads map_ when the step is made, so a later
    // setMap replaces the image for steps already waiting.
    if (connected_)
        applyMap();
    else
        waiting_.push_back({-1, 0});
}

std::vector<PutResult> FilterSession::process(ConstFrameView in, FrameView out,
                                              host::PixelFormat format) {
    std::lock_guard lock(mutex_);
    // Must come before the waiting steps, which are to clamp against this frame's size.
    connect(in.width, in.height, format);
    std::vector<PutResult> results;
    // The waiting steps, as the command makes its --set and --map steps once
    // connected.
    for (const Step& step : inPutOrder(waiting_)) {
        if (step.field < 0)
            applyMap();
        else
            results.push_back(putNow(step.field, step.value));
    }
    // Reached only when every step went through; if one throws, the whole queue stays and the next
    // frame makes it again.
    waiting_.clear();
    lastBuffers_ = {in.memoryStart(), out.memoryStart()};
    graph_->process(in, out);
    return results;
}

void FilterSession::reset() {
    std::lock_guard lock(mutex_);
    // connected_ and layout_ stay as they are, so the next frame of the same size and format does
    // not reconnect.
    graph_->stop();
}

std::pair<const void*, const void*> FilterSession::lastBuffers() const {
    std::lock_guard lock(mutex_);
    return lastBuffers_;
}

void FilterSession::connect(int32_t width, int32_t height, host::PixelFormat format) {
    const int bits = format == host::PixelFormat::Bgr24 ? 24 : 8;
    if (connected_ && layout_.width == width && layout_.height == height &&
        layout_.bitsPerPixel == bits)
        return;
    // Checked before connected_ is cleared, so a size that is refused leaves the present
    // connection in use.
    const LayoutResult layout = makeFrameLayout(width, height, bits);
    if (!layout.layout) throw host::HostFailure(layout.error, E_INVALIDARG);
    // Stays false if the graph's connect throws: later puts then wait, and the next frame tries to
    // connect again.
    connected_ = false;
    graph_->connect(width, height, format, kArrayRowOrder);
    layout_ = *layout.layout;
    connected_ = true;
}

PutResult FilterSession::putNow(int field, int32_t value) {
    const std::string_view property = descriptor_.settings[field].property;
    filter_->put(property, value);
    // Reads the property back, because the filter may have stored something other than the value
    // given.
    return {property, value, filter_->get(property), false};
}

void FilterSession::applyMap() {
    filter_->setMap(
        viewTopDown(map_.data(), mapWidth_, mapHeight_, static_cast<ptrdiff_t>(mapWidth_) * 3));
}

}  // namespace zk::py
