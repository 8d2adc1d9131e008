#include "hosts/frei0r/frei0r_instance.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/effect.h"
#include "core/frame_slices.h"
#include "core/slice_executor.h"
#include "hosts/frei0r/bgra_frames.h"

namespace zk::frei0r {
namespace {

// ZKEFX_THREADS=N limits each frame's row slices to N threads (1: the caller's
// thread alone); unset, empty or not a number from 0 to 256: the machine's.
int threadsFromEnvironment() {
    const char* text = std::getenv("ZKEFX_THREADS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *end == '\0' && n >= 0 && n <= 256 ? static_cast<int>(n) : 0;
}

}  // namespace

Instance::Instance(const plugin::PluginFilter& filter, const std::vector<Parameter>& parameters,
                   int32_t width, int32_t height)
    : filter_(filter),
      parameters_(parameters),
      width_(width),
      height_(height),
      order_(plugin::reachingOrder(filter.descriptor())),
      indexOfField_(filter.descriptor().fieldCount(), -1),
      values_(parameters.size()),
      layout_(*makeFrameLayout(width, height, 24).layout),
      frame_(layout_.bytes) {
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].field < 0)
            seedIndex_ = static_cast<int>(i);
        else
            indexOfField_[parameters_[i].field] = static_cast<int>(i);
    if (seedIndex_ >= 0) values_[seedIndex_].number = doubleOfSeed(kDefaultGeneratorSeed);
    build();
    // Every parameter starts as the filter holds it once connected (f0r_construct
    // sets the defaults).
    const FilterDescriptor& d = filter_.descriptor();
    for (size_t i = 0; i < parameters_.size(); ++i) {
        const int field = parameters_[i].field;
        if (field < 0) continue;
        const SettingDef& s = d.settings[field];
        const int32_t stored = refused_ ? s.defaultValue : hostFilter_->get(s.property);
        values_[i].number = doubleOfSetting(s, stored, width_, height_);
        values_[i].colour = colourOfSetting(stored);
        values_[i].changed = false;
    }
}

Instance::~Instance() = default;

void Instance::setDouble(int index, double value) {
    const std::lock_guard lock(mutex_);
    Value& v = values_[index];
    if (v.number == value) return;
    v.number = value;
    v.changed = true;
}

double Instance::getDouble(int index) const {
    const std::lock_guard lock(mutex_);
    return values_[index].number;
}

void Instance::setColour(int index, Colour colour) {
    const std::lock_guard lock(mutex_);
    Value& v = values_[index];
    if (v.colour.r == colour.r && v.colour.g == colour.g && v.colour.b == colour.b) return;
    v.colour = colour;
    v.changed = true;
}

Colour Instance::getColour(int index) const {
    const std::lock_guard lock(mutex_);
    return values_[index].colour;
}

void Instance::update(const uint8_t* in, uint8_t* out) {
    const std::lock_guard lock(mutex_);
    if (seedIndex_ >= 0 && seedOfDouble(values_[seedIndex_].number) != graphSeed_) {
        // The seed is the filter's at creation: a new filter takes every value.
        build();
        for (Value& v : values_) v.changed = true;
    }
    if (refused_) {
        if (in != out) std::memmove(out, in, static_cast<size_t>(width_) * height_ * 4);
        return;
    }
    putChanged();

    // The chain is connected for top-down frames, so the 24-bit frames are
    // packed top line first and the graph takes both buffers as they stand. The
    // input is packed into the output frame's memory (the 24-bit frame fits in
    // it; in place when the host hands one buffer for both), the filter writes
    // into the instance's own frame, which is then widened into the output.
    // Held besides the host's frames: that one 24-bit frame, and the alpha
    // plane (a quarter of a BGRA frame, so one BGRA frame in all) once the
    // input has not been opaque or the host hands one buffer: the pack then
    // keeps the alpha in the same pass, before an in-place pack overwrites it.
    const FrameView input = viewPacked(out, layout_, RowOrder::TopDown);
    const bool keepAlpha = in == out || !alpha_.empty();
    if (keepAlpha) alpha_.resize(static_cast<size_t>(width_) * height_);
    // Separate buffers are converted in line slices on the pool; one buffer
    // for both is packed in place, which must run in line order.
    SliceExecutor* pool = in == out ? nullptr : linePool_.get();
    std::atomic<bool> allOpaque{true};
    overLines(pool, [&](int32_t top, int32_t lines) {
        const uint8_t* bgra = in + static_cast<size_t>(top) * width_ * 4;
        const FrameView rows = linesOf(out, top, lines);
        const bool opaque =
            keepAlpha ? packBgraWithAlpha(bgra, rows, alphaLine(top)) : packBgra(bgra, rows);
        if (!opaque) allOpaque.store(false, std::memory_order_relaxed);
    });
    const bool opaque = allOpaque.load(std::memory_order_relaxed);
    if (!opaque && !keepAlpha) {
        alpha_.resize(static_cast<size_t>(width_) * height_);
        overLines(pool, [&](int32_t top, int32_t lines) {
            copyAlpha(in + static_cast<size_t>(top) * width_ * 4, width_, lines, alphaLine(top));
        });
    }
    const uint8_t* alpha = opaque ? nullptr : alpha_.data();
    const FrameView output = viewPacked(frame_.data(), layout_, RowOrder::TopDown);
    try {
        graph_->process(input, output);
    } catch (...) {
        // A failing frame passes the input through: widened back in place when
        // it was packed there, copied otherwise.
        if (in == out)
            unpackToBgra(input, alpha, out);
        else
            std::memcpy(out, in, static_cast<size_t>(width_) * height_ * 4);
        throw;
    }
    overLines(linePool_.get(), [&](int32_t top, int32_t lines) {
        unpackToBgra(linesOf(frame_.data(), top, lines),
                     alpha ? alpha + static_cast<size_t>(top) * width_ : nullptr,
                     out + static_cast<size_t>(top) * width_ * 4);
    });
}

template <typename Body>
void Instance::overLines(SliceExecutor* pool, Body&& body) const {
    // Frames under a megabyte are converted faster than the pool wakes.
    if (!pool || static_cast<size_t>(width_) * height_ * 4 < kSlicedCopyMinBytes) {
        body(0, height_);
        return;
    }
    pool->run(height_, [&](int32_t begin, int32_t end) { body(begin, end - begin); });
}

FrameView Instance::linesOf(uint8_t* frame, int32_t top, int32_t lines) const {
    return viewTopDown(frame + static_cast<size_t>(top) * layout_.stride, width_, lines,
                       static_cast<ptrdiff_t>(layout_.stride));
}

uint8_t* Instance::alphaLine(int32_t top) {
    return alpha_.data() + static_cast<size_t>(top) * width_;
}

void Instance::build() {
    hostFilter_ = nullptr;
    graph_.reset();
    host::HostOptions options;
    options.seed =
        seedIndex_ >= 0 ? seedOfDouble(values_[seedIndex_].number) : kDefaultGeneratorSeed;
    options.threads = threadsFromEnvironment();
    // Every instance of the process shares one pool (MLT runs many side by
    // side): never more slice threads than the machine has.
    options.sharedThreads = true;
    options.commitOnDestroy = false;
    // The frame conversions run on the same shared pool's size.
    linePool_ = options.threads == 1 ? nullptr : sharedThreadPool(options.threads);
    graphSeed_ = options.seed;
    graph_ = host::HostGraph::create(options);
    hostFilter_ = &graph_->add(filter_.filterClass->ids.filter);
    // Every instance starts from the table's defaults, not from the user's stored
    // settings, so that a render gives the same output on every machine.
    const FilterDescriptor& d = filter_.descriptor();
    for (const int field : order_)
        hostFilter_->put(d.settings[field].property, d.settings[field].defaultValue);
    try {
        graph_->connect(width_, height_, host::PixelFormat::Bgr24, RowOrder::TopDown);
        refused_ = false;
    } catch (const host::HostFailure&) {
        refused_ = true;
    }
}

void Instance::putChanged() {
    const FilterDescriptor& d = filter_.descriptor();
    for (const int field : order_) {
        const int i = indexOfField_[field];
        if (i < 0 || !values_[i].changed) continue;
        const SettingDef& s = d.settings[field];
        const int32_t value = parameters_[i].type == ParamType::Color
                                  ? settingOfColour(values_[i].colour)
                                  : settingOfDouble(s, values_[i].number, width_, height_);
        hostFilter_->put(s.property, value);
        values_[i].changed = false;
    }
}

}  // namespace zk::frei0r
