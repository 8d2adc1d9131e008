// VARIANT conversions, BSTRs, and Invoke on a filter's automation interface with
// any member, flags and arguments: answers are codes, never crashes or leaks.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_filters.h"
#include "fuzz/fuzz_support.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {

// One table serves twice: an input byte picks the source type from it, and the target then
// converts that source to each entry in turn.
constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I2,  VT_I4,  VT_BSTR, VT_ERROR,
                              VT_BOOL,  VT_UI1,  VT_UI2, VT_UI4, VT_INT,  VT_UINT};

// A VARIANT of a by-value type from the input; a BSTR holds input bytes.
void takeVariant(zk::fuzz::Input& input, VARIANT& v) {
    VariantInit(&v);
    v.vt = kTypes[input.take<uint8_t>() % std::size(kTypes)];
    if (v.vt == VT_BSTR) {
        // The text ends at a zero byte or at the end of the input; the byte after that picks how
        // the BSTR is made. An odd byte converts the text as UTF-8. An even one takes the raw
        // bytes as 16-bit units and drops an odd last byte, so 5 bytes give 2 units.
        const std::string text = input.takeUntil('\0');
        v.bstrVal = (input.take<uint8_t>() & 1)
                        ? zk::com::bstrFromUtf8(text)
                        : SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                            static_cast<UINT>(text.size() / 2));
    } else {
        v.lVal = input.take<LONG>();
        // The value is cut to the width of its type, leaving the other bytes of lVal zero:
        // 0x12345678 becomes 0x5678 for VT_I2 and 0x78 for VT_UI1. A VT_BOOL may therefore hold
        // something other than VARIANT_TRUE or VARIANT_FALSE.
        if (v.vt == VT_I2 || v.vt == VT_BOOL || v.vt == VT_UI2) v.lVal &= 0xffff;
        if (v.vt == VT_UI1) v.lVal &= 0xff;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::fuzz::Input input(data, size);
    // Conversions between every pair of by-value types.
    VARIANT from;
    takeVariant(input, from);
    for (const VARTYPE to : kTypes) {
        VARIANT converted;
        VariantInit(&converted);
        // A refused conversion is a valid answer; one that succeeds must carry the type asked for.
        if (SUCCEEDED(VariantChangeType(&converted, &from, 0, to)) && converted.vt != to)
            zk::fuzz::fail("a conversion gave another type");
        VariantClear(&converted);
    }
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, &from);
    if (from.vt == VT_BSTR && SysStringLen(copy.bstrVal) != SysStringLen(from.bstrVal))
        zk::fuzz::fail("a copied BSTR has another length");
    if (from.vt == VT_BSTR) (void)zk::com::utf8FromBstr(from.bstrVal);
    VariantClear(&copy);
    VariantClear(&from);

    // Invoke with the input's member, flags and arguments.
    ComPtr<IBaseFilter> filter = zk::fuzz::makeFilter(input.take<uint8_t>());
    ComPtr<IDispatch> target;
    if (FAILED(filter->QueryInterface(IID_IDispatch, target.putVoid())) || !target)
        zk::fuzz::fail("a filter without IDispatch");
    // Sign extension lets one byte reach the negative, predefined identifiers too: 0xFD gives -3,
    // which is DISPID_PROPERTYPUT.
    const DISPID member = input.take<int8_t>();
    // Keeps the method, get, put and put-by-reference bits, in any combination.
    const WORD flags = input.take<uint8_t>() & 0x0f;
    std::vector<VARIANT> args(input.take<uint8_t>() % 4);
    for (VARIANT& a : args) takeVariant(input, a);
    DISPID named = DISPID_PROPERTYPUT;
    // With the put bit set, one named argument is announced even when the argument count is 0.
    DISPPARAMS params{args.data(), (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr,
                      static_cast<UINT>(args.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    UINT badArgument = 0;
    target->Invoke(member, IID_NULL, 0, flags, &params, &result, nullptr, &badArgument);
    VariantClear(&result);
    // Invoke leaves its arguments to the caller, so their BSTRs are freed here.
    for (VARIANT& a : args) VariantClear(&a);
    return 0;
}
