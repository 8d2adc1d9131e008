#pragma once
// A minimal filter object around FilterAutomation, with a pin and graph state
// the test sets, and helpers for calls by name.

#include <memory>
#include <string>

#include "filters/automation/filter_automation.h"
#include "module/class_table.h"
#include "resources/type_library.h"

namespace zk::test {

struct FakePins : FilterHost {
    bool pinsCreated = false;
    bool inputConnected = false;
    VideoFormat inputFormat{320, 240, 24};
    int32_t state = 0;

    bool pinExists(PinSide) override { return pinsCreated; }
    HRESULT pinName(PinSide side, std::u16string& name) override {
        name = side == PinSide::Input ? u"XForm In" : u"XForm Out";
        return S_OK;
    }
    bool pinConnected(PinSide side) override { return side == PinSide::Input && inputConnected; }
    bool connectionFormat(PinSide side, VideoFormat& format) override {
        if (side != PinSide::Input || !inputConnected) return false;
        format = inputFormat;
        return true;
    }
    int32_t filterState() override { return state; }
};

class TestFilter final : public CUnknown, public FakePins {
  public:
    TestFilter(IUnknown* outer, std::unique_ptr<Effect> effect,
               const res::FilterClassIds* ids = nullptr,
               TypeLibLoader loader = &loadModuleTypeLibrary)
        : CUnknown("test filter", outer),
          effect_(std::move(effect)),
          automation_(GetOwner(), *effect_, *this,
                      ids ? *ids : *res::findFilterClass(effect_->descriptor().coclassName),
                      loader) {}

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (automation_.query(riid, ppv) == S_OK) return S_OK;
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    Effect& effect() { return *effect_; }
    FilterAutomation& automation() { return automation_; }

  private:
    std::unique_ptr<Effect> effect_;
    FilterAutomation automation_;
};

// A new filter's IUnknown (one reference) and the object itself.
struct Made {
    ComPtr<IUnknown> unknown;
    TestFilter* filter;
};
Made makeFilter(std::unique_ptr<Effect> effect, const res::FilterClassIds* ids = nullptr,
                TypeLibLoader loader = &loadModuleTypeLibrary);

template <class I>
ComPtr<I> query(IUnknown* object, const IID& iid) {
    ComPtr<I> out;
    object->QueryInterface(iid, out.putVoid());
    return out;
}

DISPID dispidOf(IDispatch* d, const std::string& name, HRESULT* hr = nullptr);
// Property get through Invoke; the result code in `hr`.
com::Variant getByName(IDispatch* d, const std::string& name, HRESULT* hr = nullptr);
HRESULT putByName(IDispatch* d, const std::string& name, const VARIANT& value);
HRESULT putById(IDispatch* d, DISPID id, const VARIANT& value);

// A filter whose table exercises every kind of put rule, with its own identifiers.
const FilterDescriptor& ruleTestDescriptor();
const res::FilterClassIds& ruleTestIds();
std::unique_ptr<Effect> makeRuleTestEffect();
// A type library holding the Maze filter and the rule test filter.
HRESULT loadTestTypeLibrary(ITypeLib** lib);

enum RuleField : int {
    kRuleEnabled,
    kRuleAreaEnabled,
    kRuleLeft,
    kRuleTop,
    kRuleRight,
    kRuleBottom,
    kRuleStrength,  // Range 0 .. 100
    kRulePalette,   // Enum MOVIE_COLORS, OneOf
    kRuleTintType,  // Enum NOISE_COLORS, OneOfOrFallback resetting Tint
    kRuleTint,      // Any
    kRuleHeight,    // UpToHeight from 1
    kRuleShift,     // OffsetX
};

}  // namespace zk::test
