#pragma once
// VARIANT: the tagged value automation calls pass, for the kinds our interfaces
// use (32-bit integers, booleans, strings, bytes and references to them).

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/win/scalar_types.h"

struct IUnknown;
struct IDispatch;

using VARTYPE = uint16_t;
using SHORT = int16_t;
using USHORT = uint16_t;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_USERDEFINED = 29,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Automation booleans: true is all bits set.
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        USHORT uiVal;
        ULONG ulVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        BYTE* pbVal;
        LONG* plVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (string, interface reference) and leaves it empty.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts `src` to type `vt` into `dest` (dest may be src). Supported targets:
// VT_I4, VT_BOOL, VT_BSTR, VT_UI1, VT_I2, VT_EMPTY; references are followed.
// Out-of-range numbers give DISP_E_OVERFLOW, anything else unconvertible
// DISP_E_TYPEMISMATCH; `dest` is unchanged on failure.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

namespace zk::com {

inline VARIANT_BOOL toVariantBool(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

// Owns one VARIANT, cleared on destruction.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    explicit Variant(LONG v) : Variant() { vt = VT_I4, lVal = v; }
    static Variant fromBool(bool b) {
        Variant v;
        v.vt = VT_BOOL;
        v.boolVal = toVariantBool(b);
        return v;
    }
    static Variant fromString(std::string_view utf8) {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = bstrFromUtf8(utf8);
        return v;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& o) noexcept : VARIANT(o) { VariantInit(&o); }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = o;
            VariantInit(&o);
        }
        return *this;
    }
    ~Variant() { VariantClear(this); }
};

}  // namespace zk::com
