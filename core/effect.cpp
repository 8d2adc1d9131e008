/*
 * Keeps an effect's settings within the rules of its descriptor and picks the path each frame
 * takes. The constructor looks up the common fields by name, then fills in the defaults. Later
 * changes go through put, which adjusts the value by the field's rule and then calls afterPut.
 * Edges, offsets and height-bound values depend on the connected frame size, so the same put can
 * store different values before and after connectInput.
 */
#include "core/effect.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/frame_slices.h"

namespace zk {

Effect::Effect(const FilterDescriptor& descriptor) : descriptor_(descriptor) {
    if (descriptor.fieldCount() > kMaxSettings)
        throw std::logic_error("too many settings in " + std::string(descriptor.displayName));
    enabledField_ = fieldOf("Enabled");
    areaEnabledField_ = fieldOf("EffectAreaEnabled");
    leftField_ = fieldOf("Left");
    topField_ = fieldOf("Top");
    rightField_ = fieldOf("Right");
    bottomField_ = fieldOf("Bottom");
    resetToDefaults();
}

int Effect::fieldOf(std::string_view property) const {
    const int field = descriptor_.findProperty(property);
    // A missing common setting is a mistake in the descriptor, so it throws here instead of
    // leaving -1 to be used as an index.
    if (field < 0)
        throw std::logic_error(std::string(descriptor_.displayName) + " has no setting " +
                               std::string(property));
    return field;
}

// Writes the defaults as they stand, past the rules in put and without afterPut.
void Effect::resetToDefaults() {
    for (int i = 0; i < descriptor_.fieldCount(); ++i)
        store(i, descriptor_.settings[i].defaultValue);
}

EffectArea Effect::effectArea() const {
    return {get(leftField_), get(topField_), get(rightField_), get(bottomField_)};
}

void Effect::storeArea(EffectArea area) {
    store(leftField_, area.left);
    store(topField_, area.top);
    store(rightField_, area.right);
    store(bottomField_, area.bottom);
}

void Effect::putEdge(AreaEdge edge, int32_t value) {
    // One edge is put, but all four are stored again from the clamped result.
    storeArea(clampEffectArea(effectArea(), edge, value, frameWidth(), frameHeight()));
}

void Effect::put(int field, int32_t value) {
    const SettingDef& def = descriptor_.settings[field];
    const int32_t previous = get(field);
    // Above hi becomes hi, then below lo becomes lo: an empty range (offsets of an
    // unconnected 0 × 0 frame) ends at lo.
    const auto clampTo = [&](int64_t lo, int64_t hi) {
        store(field, static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(value, hi), lo)));
    };
    const auto isAllowed = [&] {
        return std::find(def.allowed.begin(), def.allowed.end(), value) != def.allowed.end();
    };
    switch (def.put) {
        case PutRule::Bool:
            store(field, value != 0 ? 1 : 0);
            break;
        case PutRule::Any:
            store(field, value);
            break;
        case PutRule::Range:
            clampTo(def.lo, def.hi);
            break;
        case PutRule::EdgeLeft:
            putEdge(AreaEdge::Left, value);
            break;
        case PutRule::EdgeTop:
            putEdge(AreaEdge::Top, value);
            break;
        case PutRule::EdgeRight:
            putEdge(AreaEdge::Right, value);
            break;
        case PutRule::EdgeBottom:
            putEdge(AreaEdge::Bottom, value);
            break;
        case PutRule::OffsetX:
            // A width of 640 allows -639 to 639. With no input the range is 1 to -1, and every
            // value ends at 1.
            clampTo(1 - int64_t{frameWidth()}, int64_t{frameWidth()} - 1);
            break;
        case PutRule::OffsetY:
            clampTo(1 - int64_t{frameHeight()}, int64_t{frameHeight()} - 1);
            break;
        case PutRule::UpToHeight:
            // Above H becomes H, then below lo becomes lo.
            store(field, static_cast<int32_t>(
                             std::max<int64_t>(std::min<int64_t>(value, frameHeight()), def.lo)));
            break;
        case PutRule::OneOf:
            // A value outside the list leaves the setting as it was, though afterPut still runs.
            if (isAllowed()) store(field, value);
            break;
        case PutRule::OneOfOrFallback:
            if (isAllowed()) {
                store(field, value);
            } else {
                store(field, def.fallback);
                // Stored directly, so the linked field's own rule is not applied and afterPut is
                // called only for the field that was put.
                store(def.linkedField, def.linkedValue);
            }
            break;
    }
    // The hook gets the old value; the stored one, which may differ from the value asked for, has
    // to be read back with get.
    afterPut(field, previous);
}

void Effect::connectInput(int32_t width, int32_t height) {
    frameWidth_.store(width, std::memory_order_relaxed);
    frameHeight_.store(height, std::memory_order_relaxed);
    // The stored area is fitted to the new frame before clampOnConnect runs, so that step finds
    // both the new size and the fitted edges.
    storeArea(mediaTypeClamp(effectArea(), width, height));
    clampOnConnect();
}

// Only the size is cleared; the settings keep their values.
void Effect::disconnectInput() {
    frameWidth_.store(0, std::memory_order_relaxed);
    frameHeight_.store(0, std::memory_order_relaxed);
}

void Effect::transform24(ConstFrameView in, FrameView out) {
    // Tested first, so a disabled effect copies the whole frame even when an area is set.
    if (!enabled())
        copyFrameSliced(in, out, slices());
    else if (effectAreaEnabled())
        effectAreaFrame(in, out);
    else
        wholeFrame(in, out);
}

}  // namespace zk
