#pragma once
// The filter-side half of every effect: its settings (32-bit fields that the
// streaming thread reads while other threads put them), the frame geometry, the
// interface put with its clamps, and the 24-bit hook that chooses between the
// copy, the effect-area routine and the whole-frame routine.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/effect_area.h"
#include "core/frame.h"
#include "core/settings_table.h"
#include "core/slice_executor.h"

namespace zk {

inline constexpr int kMaxSettings = 32;
// Frame geometry a filter assumes before its input connects.
inline constexpr int32_t kUnconnectedFrameSize = 1600;
// Starting state of an effect's random generator when nobody seeds it, so that a
// render is reproducible.
inline constexpr uint32_t kDefaultGeneratorSeed = 1;

class Effect {
  public:
    explicit Effect(const FilterDescriptor& descriptor);
    virtual ~Effect() = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    const FilterDescriptor& descriptor() const { return descriptor_; }

    // The stored value of a field (relaxed: a frame may see a put part-way).
    int32_t get(int field) const { return values_[field].load(std::memory_order_relaxed); }
    // The interface put: applies the field's put rule and the filter's own side
    // effects. Never fails.
    void put(int field, int32_t value);
    // Stores a value unchecked, as the registry and stream loads do.
    void store(int field, int32_t value) {
        values_[field].store(value, std::memory_order_relaxed);
        afterStore(field);
    }
    // Every field back to its default.
    void resetToDefaults();

    bool enabled() const { return get(enabledField_) != 0; }
    bool effectAreaEnabled() const { return get(areaEnabledField_) != 0; }
    EffectArea effectArea() const;

    // Frame geometry: 1600 × 1600 until the input connects, 0 × 0 after it disconnects.
    int32_t frameWidth() const { return frameWidth_.load(std::memory_order_relaxed); }
    int32_t frameHeight() const { return frameHeight_.load(std::memory_order_relaxed); }
    // Input connection completed with this frame size: geometry, media-type clamp of
    // the effect area and the filter's own clamps.
    void connectInput(int32_t width, int32_t height);
    void disconnectInput();
    // The filter's own condition on the input frame size (beyond the media type).
    virtual bool acceptsInputSize(int32_t /*width*/, int32_t /*height*/) const { return true; }

    // Per-stream state: prepared when streaming starts, released when it stops.
    virtual void startStreaming() {}
    virtual void stopStreaming() {}

    // Bytes of caches and per-stream state the effect holds now.
    virtual size_t heldBytes() const { return 0; }

    // Starting state of the effect's random generator, for effects that have one.
    virtual bool hasGenerator() const { return false; }
    virtual void seedGenerator(uint32_t /*seed*/) {}

    // The 24-bit hook: copy when disabled, else the effect-area or whole-frame routine.
    void transform24(ConstFrameView in, FrameView out);

    // Where row slices of a frame run: the calling thread unless a host sets a pool.
    // The executor must outlive its use by this effect.
    void setSliceExecutor(SliceExecutor* executor) {
        slices_ = executor ? executor : &serialExecutor();
    }
    SliceExecutor& slices() const { return *slices_; }

  protected:
    virtual void wholeFrame(ConstFrameView in, FrameView out) = 0;
    virtual void effectAreaFrame(ConstFrameView in, FrameView out) = 0;
    // Called after every put of `field` with the value it held before, for side
    // effects such as a reset on a transition.
    virtual void afterPut(int /*field*/, int32_t /*previous*/) {}
    // Called after every store of `field`, by a put or a load alike, for caches
    // derived from the field that must follow it.
    virtual void afterStore(int /*field*/) {}
    // The filter's own clamps when the input connects (after the media-type clamp).
    virtual void clampOnConnect() {}

    int fieldOf(std::string_view property) const;

  private:
    void putEdge(AreaEdge edge, int32_t value);
    void storeArea(EffectArea area);

    const FilterDescriptor& descriptor_;
    std::array<std::atomic<int32_t>, kMaxSettings> values_{};
    SliceExecutor* slices_ = &serialExecutor();
    std::atomic<int32_t> frameWidth_{kUnconnectedFrameSize};
    std::atomic<int32_t> frameHeight_{kUnconnectedFrameSize};
    int enabledField_;
    int areaEnabledField_;
    int leftField_, topField_, rightField_, bottomField_;
};

}  // namespace zk
