#include "resources/type_library.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "effects/effect_cards.h"
#include "resources/identifiers.h"

namespace zk::res {
namespace {

using com::EnumValue;
using com::FuncDesc;
using com::ParamDesc;
using com::TypeDesc;
using com::TypeLibDesc;

// VT_BYREF is a flag added to the element type, so a byte pointer is 0x4000 | 0x11 = 0x4011 and a
// long pointer is 0x4000 | 0x3 = 0x4003.
constexpr VARTYPE kBytePointer = VT_BYREF | VT_UI1;
constexpr VARTYPE kLongPointer = VT_BYREF | VT_I4;

ParamDesc in(std::string name, VARTYPE vt) {
    return {std::move(name), vt, PARAMFLAG_FIN, {}};
}
// The type given here is that of the value itself, such as VT_BSTR for FilterName, without
// VT_BYREF. This differs from lSize in WriteToMemory, an out parameter that is not the return
// value and spells its pointer out.
ParamDesc retval(std::string name, VARTYPE vt) {
    return {std::move(name), vt, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, {}};
}

// Members of the common interfaces. The pin queries take the pin index first.
enum class Shape { Get, PinGet, Method, FileMethod, MemoryLoad, MemoryWrite };

// One row of the tables below, expanded by commonMember. The shape fixes the parameter list;
// valueType and valueName are read just for Get and PinGet, so the other shapes fill them with
// VT_EMPTY and an empty name.
struct CommonMember {
    MEMBERID memid;
    const char* name;
    Shape shape;
    VARTYPE valueType;
    const char* valueName;
    const char* help;
};

constexpr CommonMember kCommon1Members[] = {
    {1, "FilterName", Shape::Get, VT_BSTR, "pName",
     "property FilterName, returns the name of this filter"},
    {2, "ExportSettings", Shape::FileMethod, VT_EMPTY, "",
     "method ExportSettings, write filter settings to INI file"},
    {3, "ImportSettings", Shape::FileMethod, VT_EMPTY, "",
     "method ImportSettings, read filter settings form INI file"},
    {4, "LoadSettings", Shape::Method, VT_EMPTY, "",
     "method LoadSettings, read filter settings from registry"},
    {5, "CommitSettings", Shape::Method, VT_EMPTY, "",
     "method CommitSettings, write filter settings to registry"},
    {6, "LoadFromMemory", Shape::MemoryLoad, VT_EMPTY, "",
     "method LoadFromMemory, read filter settings from memory buffer"},
    {7, "WriteToMemory", Shape::MemoryWrite, VT_EMPTY, "",
     "method WriteToMemory, write filter settings to memory buffer"},
    {8, "FilterState", Shape::Get, VT_I4, "pVal",
     "property FilterState, return the current filter state"},
    {9, "InputPinsCount", Shape::Get, VT_I4, "pVal",
     "property InputPinsCount, number of input pins on this filter"},
    {10, "OutputPinsCount", Shape::Get, VT_I4, "pVal",
     "property OutputPinsCount, number of output pins on this filter"},
    {11, "InputPinName", Shape::PinGet, VT_BSTR, "pName",
     "property InputPinName, return the name of the specified input pin"},
    {12, "OutputPinName", Shape::PinGet, VT_BSTR, "pName",
     "property OutputPinName, return the name of the specified output pin"},
    {13, "IsNELMInputPinConnected", Shape::PinGet, VT_BOOL, "pVal",
     "property IsNELMInputPinConnected, check input pin connection state"},
    {14, "IsNELMOutputPinConnected", Shape::PinGet, VT_BOOL, "pVal",
     "property IsNELMOutputPinConnected, check output pin connection state"},
    {15, "InputPinStreamType", Shape::PinGet, VT_I4, "pVal",
     "property InputPinStreamType, check the type handled by this input pin"},
    {16, "OutputPinStreamType", Shape::PinGet, VT_I4, "pVal",
     "property OutputPinStreamType, check the type handled by this Output pin"},
    {17, "InWidth", Shape::PinGet, VT_I4, "pVal",
     "property InWidth, return input width for the specified input pin (video only)"},
    {18, "InHeight", Shape::PinGet, VT_I4, "pVal",
     "property InHeight, return input height for the specified input pin (video only)"},
    {19, "OutWidth", Shape::PinGet, VT_I4, "pVal",
     "property OutWidth, return output width for the specified output pin (video only)"},
    {20, "OutHeight", Shape::PinGet, VT_I4, "pVal",
     "property OutHeight, return output height for the specified output pin (video only)"},
    {21, "InBits", Shape::PinGet, VT_I4, "pVal",
     "property InBits, number of pits per pixel from the specified input pin (video only)"},
    {22, "OutBits", Shape::PinGet, VT_I4, "pVal",
     "property OutBits, number of pits per pixel from the specified output pin (video only)"},
    {23, "InChannels", Shape::PinGet, VT_I4, "pVal",
     "property InChannels, number of channels from the specified input pin (audio only)"},
    {24, "OutChannels", Shape::PinGet, VT_I4, "pVal",
     "property OutChannels, number of channels from the specified output pin (audio only)"},
    {25, "InBitsPerSample", Shape::PinGet, VT_I4, "pVal",
     "property InBitsPerSample, number of pits per audio sample (audio only)"},
    {26, "OutBitsPerSample", Shape::PinGet, VT_I4, "pVal",
     "property OutBitsPerSample, number of pits per audio sample (audio only)"},
    {27, "InSamplesPerSec", Shape::PinGet, VT_I4, "pVal",
     "property InSamplesPerSec, Samples Per Second from the specified input pin (audio only)"},
    {28, "OutSamplesPerSec", Shape::PinGet, VT_I4, "pVal",
     "property OutSamplesPerSec, Samples Per Second from the specified output pin (audio only)"},
};

// The numbering goes on from 28, the last id of the base interface's table. IZKMCommon inherits
// those members, so an id reused here would stand for two members of one interface.
constexpr CommonMember kCommonMembers[] = {
    {29, "InputAspectRatioX", Shape::PinGet, VT_I4, "AspectRatioX",
     "property InputAspectRatioX, the X (width) part of the aspect ratio for the passed input "
     "pin"},
    {30, "InputAspectRatioY", Shape::PinGet, VT_I4, "AspectRatioY",
     "property InputAspectRatioY, the Y (height) part of the aspect ratio for the passed input "
     "pin"},
    {31, "InputPinStreamSubType", Shape::PinGet, VT_BSTR, "pName",
     "property InputPinStreamSubType, the stream subtype for the passed input pin"},
};

// Expands a row by its shape. InWidth, for example, becomes a property get with id 17 that takes
// nPinIndex as VT_I4 and returns pVal as VT_I4. Name and help text are copied from the row
// whatever its shape.
FuncDesc commonMember(const CommonMember& m) {
    FuncDesc f;
    f.memid = m.memid;
    f.name = m.name;
    f.helpString = m.help;
    switch (m.shape) {
        case Shape::Get:
            f.kind = INVOKE_PROPERTYGET;
            f.params = {retval(m.valueName, m.valueType)};
            break;
        case Shape::PinGet:
            f.kind = INVOKE_PROPERTYGET;
            f.params = {in("nPinIndex", VT_I4), retval(m.valueName, m.valueType)};
            break;
        // A plain method has no parameters. Its kind stays at the value FuncDesc starts with, as
        // it does for the file and memory shapes below; the two property shapes are the ones that
        // set it.
        case Shape::Method:
            break;
        case Shape::FileMethod:
            f.params = {in("FileName", VT_BSTR)};
            break;
        case Shape::MemoryLoad:
            f.params = {in("pMem", kBytePointer)};
            break;
        case Shape::MemoryWrite:
            // The buffer is marked as an input although the method writes to it, because the
            // caller supplies the pointer; the size comes back through lSize.
            f.params = {in("pMem", kBytePointer),
                        ParamDesc{"lSize", kLongPointer, PARAMFLAG_FOUT, {}}};
            break;
    }
    return f;
}

TypeDesc commonInterface(std::string name, const IID& iid, std::string base,
                         std::span<const CommonMember> members) {
    TypeDesc t;
    t.kind = TKIND_DISPATCH;
    t.name = std::move(name);
    t.guid = iid;
    // The name parameter has been moved from by now, so the text has to be built from t.name. The
    // two assignments must keep this order.
    t.helpString = t.name + " Interface";
    t.flags = TYPEFLAG_FDISPATCHABLE;
    t.baseName = std::move(base);
    for (const CommonMember& m : members) t.funcs.push_back(commonMember(m));
    return t;
}

TypeDesc enumeration(std::string name, std::vector<EnumValue> values) {
    TypeDesc t;
    t.kind = TKIND_ENUM;
    t.name = std::move(name);
    t.values = std::move(values);
    return t;
}

// The parameter list is the same for each buffer method, so the row carries just id, name and
// help. The strings are copied out of their views, and the description does not depend on the row
// afterwards.
FuncDesc bufferMethod(const BufferMethod& m) {
    FuncDesc f;
    f.memid = m.memid;
    f.name = std::string(m.name);
    f.kind = INVOKE_FUNC;
    f.helpString = std::string(m.help);
    f.params = {in("pBuffer", kBytePointer), in("lWidth", VT_I4), in("lHeight", VT_I4)};
    return f;
}

// Describes the value of a setting for both accessors; the caller's flags decide whether it is the
// returned pVal or the incoming newVal. Keeping the type choice in one place makes get and put
// agree.
ParamDesc settingParam(const SettingDef& s, std::string name, USHORT flags) {
    ParamDesc p{std::move(name), VT_I4, flags, {}};
    switch (s.type) {
        case SettingType::Bool:
            p.vt = VT_BOOL;
            break;
        case SettingType::Int:
            p.vt = VT_I4;
            break;
        case SettingType::Enum:
            // An enumeration is given by name in userType, with VT_USERDEFINED as its marker. The
            // name has to match that of an enumeration in the library for the reference to mean
            // anything.
            p.vt = VT_USERDEFINED;
            p.userType = std::string(s.enumName);
            break;
    }
    return p;
}

// The effect interface from the settings table: a get and a put per setting, in
// DISPID order, then the interface's extra methods.
TypeDesc effectInterface(const TypeLibFilter& entry) {
    // Both descriptor and ids are dereferenced without a check, here and in buildTypeLibrary, so
    // an entry must have both set.
    const FilterDescriptor& filter = *entry.descriptor;
    TypeDesc t;
    t.kind = TKIND_DISPATCH;
    t.name = std::string(filter.interfaceName);
    t.guid = entry.ids->automation;
    t.helpString = t.name + " interface";
    t.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    t.baseName = "IDispatch";
    // Pointers are sorted instead of the settings, which leaves the filter's own table in its
    // order. The sort is stable, so settings with equal ids would keep their table order.
    std::vector<const SettingDef*> byDispid;
    for (const SettingDef& s : filter.settings) byDispid.push_back(&s);
    std::stable_sort(
        byDispid.begin(), byDispid.end(),
        [](const SettingDef* a, const SettingDef* b) { return a->dispid < b->dispid; });
    for (const SettingDef* s : byDispid) {
        FuncDesc get;
        get.memid = s->dispid;
        get.name = std::string(s->property);
        get.kind = INVOKE_PROPERTYGET;
        get.helpString = propertyHelpString(s->property);
        get.params = {settingParam(*s, "pVal", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)};
        // The copy takes over id, name and help text before get is moved into the list; then kind
        // and parameters are replaced. Get and put share one id, as automation expects, and are
        // told apart by their kind.
        FuncDesc put = get;
        put.kind = INVOKE_PROPERTYPUT;
        put.params = {settingParam(*s, "newVal", PARAMFLAG_FIN)};
        t.funcs.push_back(std::move(get));
        t.funcs.push_back(std::move(put));
    }
    for (const BufferMethod& m : entry.methods) t.funcs.push_back(bufferMethod(m));
    return t;
}

TypeDesc coclass(const FilterDescriptor& filter, const FilterClassIds& ids) {
    TypeDesc t;
    t.kind = TKIND_COCLASS;
    t.name = std::string(filter.coclassName);
    t.guid = ids.filter;
    t.helpString = std::string(filter.displayName);
    t.flags = TYPEFLAG_FCANCREATE;
    // The effect's own interface is the default one, which clients get when they name just the
    // class. Its name comes from the same descriptor field that effectInterface uses, so the two
    // match.
    t.implTypes = {{std::string(filter.interfaceName), IMPLTYPEFLAG_FDEFAULT}, {"IZKMCommon", 0}};
    return t;
}

}  // namespace

std::string propertyHelpString(std::string_view property) {
    return "property " + std::string(property);
}

std::shared_ptr<const TypeLibDesc> buildTypeLibrary(std::span<const TypeLibFilter> filters) {
    auto lib = std::make_shared<TypeLibDesc>();
    lib->name = "ZKEMiscellaneousFXLib";
    lib->guid = LIBID_ZKEMiscellaneousFXLib;
    lib->helpString = "NELM Video Miscellaneous Effects Library";
    lib->majorVersion = 1;
    lib->minorVersion = 0;
    lib->lcid = 1033;
    lib->syskind = SYS_WIN32;
    // Every card's enumerations, whichever filters the library describes.
    for (const EffectCard* card : effectCards())
        for (const CardEnumeration& e : card->enumerations) {
            std::vector<EnumValue> values;
            for (const EnumConstant& c : e.constants)
                values.push_back({std::string(c.name), c.value});
            lib->types.push_back(enumeration(std::string(e.name), std::move(values)));
        }
    lib->types.push_back(
        commonInterface("IZKMCommon1", IID_IZKMCommon1, "IDispatch", kCommon1Members));
    lib->types.push_back(
        commonInterface("IZKMCommon", IID_IZKMCommon, "IZKMCommon1", kCommonMembers));
    for (const TypeLibFilter& f : filters) lib->types.push_back(effectInterface(f));
    for (const TypeLibFilter& f : filters) lib->types.push_back(coclass(*f.descriptor, *f.ids));
    return lib;
}

}  // namespace zk::res
