/*
 * Puts filters together for the automation tests and reaches their properties as a script would:
 * look the name up, then call Invoke with the id found. It also defines a rule test filter from
 * constant tables, with settings, identifiers and an effect that copies frames, and describes it
 * together with Maze in one type library.
 */
#include "tests/filters/automation/automation_fixture.h"

#include <array>

#include "module/class_table.h"

namespace zk::test {

Made makeFilter(std::unique_ptr<Effect> effect, const res::FilterClassIds* ids,
                TypeLibLoader loader) {
    // The returned IUnknown holds the one reference; the plain pointer beside it adds none and is
    // good only while a reference lives.
    auto* filter = new TestFilter(nullptr, std::move(effect), ids, loader);
    return {ComPtr<IUnknown>(filter->NonDelegatingUnknown()), filter};
}

DISPID dispidOf(IDispatch* d, const std::string& name, HRESULT* hr) {
    std::u16string wide = com::utf16FromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    // A known value, handed back as it is if the lookup fails without writing an id.
    DISPID id = 12345;
    const HRESULT r = d->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
    if (hr) *hr = r;
    return id;
}

// A failed lookup skips the Invoke, so hr holds that failure and the result stays empty.
com::Variant getByName(IDispatch* d, const std::string& name, HRESULT* hr) {
    com::Variant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT r = S_OK;
    const DISPID id = dispidOf(d, name, &r);
    if (SUCCEEDED(r))
        r = d->Invoke(id, IID_NULL, 1033, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (hr) *hr = r;
    return result;
}

HRESULT putById(IDispatch* d, DISPID id, const VARIANT& value) {
    // A plain struct copy: a string inside still belongs to the caller, so nothing is cleared
    // here.
    VARIANT arg = value;
    // Automation expects the new value of a property put as a named argument with this id.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&arg, &named, 1, 1};
    return d->Invoke(id, IID_NULL, 1033, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
}

HRESULT putByName(IDispatch* d, const std::string& name, const VARIANT& value) {
    HRESULT hr = S_OK;
    const DISPID id = dispidOf(d, name, &hr);
    return FAILED(hr) ? hr : putById(d, id, value);
}

namespace {

constexpr int32_t kPalettes[] = {1, 2, 4, 8, 16};
constexpr int32_t kTintTypes[] = {1, 4};

// Starts from an integer setting and turns it into an enum. The span points at the caller's array,
// which must last as long as the setting.
constexpr SettingDef enumSetting(std::string_view property, int32_t dispid, int32_t def,
                                 std::string_view enumName, PutRule rule,
                                 std::span<const int32_t> allowed) {
    SettingDef d = intSetting(property, dispid, def, rule, property, property);
    d.type = SettingType::Enum;
    d.enumName = enumName;
    d.allowed = allowed;
    return d;
}

constexpr SettingDef tintType() {
    SettingDef d =
        enumSetting("TintType", 9, 2, "NOISE_COLORS", PutRule::OneOfOrFallback, kTintTypes);
    // The fallback is also the default, yet stands outside the allowed 1 and 4. The linked value
    // equals Tint's own default in the table below.
    d.fallback = 2;
    d.linkedField = kRuleTint;
    d.linkedValue = 0x10101010;
    return d;
}

constexpr SettingDef upToHeight() {
    SettingDef d = intSetting("Height", 11, 1600, PutRule::UpToHeight, "Height", "Height");
    d.lo = 1;
    return d;
}

// The last number in a row is its place and must agree with RuleField. The dispatch id is
// separate: EffectAreaEnabled is field 1 but has id 6.
constexpr SettingDef kRuleSettings[] = {
    at(boolSetting("Enabled", 1, 1, "Enabled", "Enabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 2),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 3),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 4),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 5),
    at(rangeSetting("Strength", 7, 50, 0, 100, "Strength", "Strength"), 6),
    at(enumSetting("Palette", 8, 1, "MOVIE_COLORS", PutRule::OneOf, kPalettes), 7),
    at(tintType(), 8),
    at(intSetting("Tint", 10, 0x10101010, PutRule::Any, "Tint", "Tint"), 9),
    at(upToHeight(), 10),
    at(intSetting("Shift", 12, 0, PutRule::OffsetX, "Shift", "Shift"), 11),
};

constexpr FilterDescriptor kRuleDescriptor{
    .hostName = "ruletest",
    .effectName = "Rule Test",
    .displayName = "NELM Video EFX Rule Test Filter",
    .interfaceName = "IZKERuleTest",
    .coclassName = "ZKERuleTest",
    .registryKey = "RuleTest",
    .settings = kRuleSettings,
};

constexpr res::FilterClassIds kRuleIds{
    "ZKERuleTest",
    "IZKERuleTest",
    com::guid("{2E1D5C70-0A4B-4F66-8C1E-7D0B9A3C5E01}"),
    com::guid("{2E1D5C70-0A4B-4F66-8C1E-7D0B9A3C5E02}"),
    com::guid("{2E1D5C70-0A4B-4F66-8C1E-7D0B9A3C5E03}"),
    com::guid("{2E1D5C70-0A4B-4F66-8C1E-7D0B9A3C5E04}"),
};

// Both paths copy the frame, because this filter is there for its settings and not its picture.
class RuleTestEffect final : public Effect {
  public:
    RuleTestEffect() : Effect(kRuleDescriptor) {}

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override { copyFrame(in, out); }
    void effectAreaFrame(ConstFrameView in, FrameView out) override { copyFrame(in, out); }
};

std::shared_ptr<const com::TypeLibDesc> testLibrary() {
    static const auto lib = [] {
        const FilterDescriptor* maze = &findFilter("maze")->descriptor;
        const std::array<res::TypeLibFilter, 2> filters{
            {{maze, res::findFilterClass("ZKEMaze")}, {&kRuleDescriptor, &kRuleIds}}};
        return res::buildTypeLibrary(filters);
    }();
    return lib;
}

}  // namespace

const FilterDescriptor& ruleTestDescriptor() {
    return kRuleDescriptor;
}
const res::FilterClassIds& ruleTestIds() {
    return kRuleIds;
}
std::unique_ptr<Effect> makeRuleTestEffect() {
    return std::make_unique<RuleTestEffect>();
}

// The description is built once and shared; the library object made from it belongs to the caller,
// who releases it.
HRESULT loadTestTypeLibrary(ITypeLib** lib) {
    return com::CreateTypeLib(testLibrary(), lib);
}

}  // namespace zk::test
