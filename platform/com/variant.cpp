/*
 * Manages what a tagged value owns and converts values from one kind to another. A conversion
 * first reduces the source to a 64-bit integer or a borrowed text view, then range-checks the
 * integer or allocates a new string for the target kind. Results are built in a local and reach
 * the destination after the steps that can fail, so a failed call leaves it as it was. A
 * destination must hold an initialised variant beforehand, because its tag decides what gets
 * freed.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/unknown.h"

// Releases nothing, so it is meant for raw storage or a variant whose contents have moved
// elsewhere; on a variant that still owns a string it would leak it.
void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // The whole tag is compared, so a reference such as VT_BYREF | VT_BSTR (0x4008) falls to the
    // default case and the caller's string behind it is not freed.
    switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (v->punkVal) v->punkVal->Release();
            break;
        default:
            break;
    }
    // Resetting the tag and pointer makes a second clear harmless.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    // The bitwise copy is enough for numbers and for references, which go on pointing at the same
    // storage; owned strings and interfaces need the extra work below.
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        // The length comes from the BSTR itself, so embedded nulls are copied too.
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
        // The reference is added before the destination is cleared. If the destination held the
        // last reference to this same object, the opposite order would destroy it.
        src->punkVal->AddRef();
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

// The value of a numeric or boolean variant as a wide integer, following one
// reference; false when the variant holds no number.
bool numberOf(const VARIANT& v, int64_t& out) {
    // The mask splits the tag: 0x4003 gives base VT_I4 with the reference bit handled separately.
    const VARTYPE base = v.vt & VT_TYPEMASK;
    const bool ref = (v.vt & VT_BYREF) != 0;
    if (ref && !v.byref) return false;
    switch (base) {
        case VT_I2:
            out = ref ? *static_cast<SHORT*>(v.byref) : v.iVal;
            return true;
        case VT_I4:
        case VT_INT:
            out = ref ? *v.plVal : v.lVal;
            return true;
        case VT_UI1:
            out = ref ? *v.pbVal : v.bVal;
            return true;
        case VT_UI2:
            out = ref ? *static_cast<USHORT*>(v.byref) : v.uiVal;
            return true;
        case VT_UI4:
        case VT_UINT:
            out = ref ? *static_cast<ULONG*>(v.byref) : v.ulVal;
            return true;
        case VT_BOOL:
            // True reads as -1, so a boolean converted to VT_I4 gives -1 and one converted to
            // VT_UI1 overflows.
            out = ref ? *v.pboolVal : v.boolVal;
            return true;
        case VT_EMPTY:
            // An empty variant counts as zero, but an empty reference has nothing to read.
            if (ref) return false;
            out = 0;
            return true;
        default:
            return false;
    }
}

// The view borrows the source's characters, so it must be used before the source is cleared.
bool stringOf(const VARIANT& v, std::u16string_view& out) {
    if ((v.vt & VT_TYPEMASK) != VT_BSTR) return false;
    if (v.vt & VT_BYREF) {
        if (!v.pbstrVal) return false;
        out = zk::com::bstrView(*v.pbstrVal);
    } else {
        out = zk::com::bstrView(v.bstrVal);
    }
    return true;
}

// Decimal text (optional sign, surrounding blanks allowed) or the words True/False.
HRESULT parseNumber(std::u16string_view text, int64_t& out) {
    std::string ascii;
    for (char16_t c : text) {
        // Rejecting anything beyond ASCII makes the narrowing cast below lossless.
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii += static_cast<char>(c);
    }
    const auto first = ascii.find_first_not_of(" \t");
    // Empty or blank text is a mismatch, not zero.
    if (first == std::string::npos) return DISP_E_TYPEMISMATCH;
    ascii = ascii.substr(first, ascii.find_last_not_of(" \t") - first + 1);
    std::string lower;
    for (char c : ascii) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "true") return out = -1, S_OK;
    if (lower == "false") return out = 0, S_OK;
    const char* begin = ascii.data();
    // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
    if (*begin == '+') ++begin;
    const char* end = ascii.data() + ascii.size();
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    // Parsing has to reach the end: "12abc" and "1.5" both stop early and are refused.
    if (ec != std::errc() || ptr != end) return DISP_E_TYPEMISMATCH;
    return S_OK;
}

HRESULT fitInto(int64_t value, int64_t lo, int64_t hi) {
    return value < lo || value > hi ? DISP_E_OVERFLOW : S_OK;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT result;
    VariantInit(&result);
    result.vt = vt;
    int64_t n = 0;
    std::u16string_view text;
    const bool isText = stringOf(*src, text);
    HRESULT hr = S_OK;
    // Text and empty targets skip this step: text may be copied without parsing, and empty needs
    // no value from the source.
    if (vt != VT_BSTR && vt != VT_EMPTY) {
        if (isText)
            hr = parseNumber(text, n);
        else if (!numberOf(*src, n))
            hr = DISP_E_TYPEMISMATCH;
        if (FAILED(hr)) return hr;
    }
    switch (vt) {
        case VT_EMPTY:
            break;
        case VT_I4:
            if (FAILED(hr = fitInto(n, INT32_MIN, INT32_MAX))) return hr;
            result.lVal = static_cast<LONG>(n);
            break;
        case VT_I2:
            // For example, 40000 passes the VT_I4 check but overflows here, above 32767.
            if (FAILED(hr = fitInto(n, INT16_MIN, INT16_MAX))) return hr;
            result.iVal = static_cast<SHORT>(n);
            break;
        case VT_UI1:
            if (FAILED(hr = fitInto(n, 0, 255))) return hr;
            result.bVal = static_cast<BYTE>(n);
            break;
        case VT_BOOL:
            // Every nonzero number becomes true, so the text "2" gives VARIANT_TRUE.
            result.boolVal = n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_BSTR:
            if (isText) {
                result.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            } else {
                if (!numberOf(*src, n)) return DISP_E_TYPEMISMATCH;
                // Booleans take the number path as well, so true becomes "-1", and an empty
                // variant becomes "0".
                result.bstrVal = zk::com::bstrFromUtf8(std::to_string(n));
            }
            if (!result.bstrVal) return E_OUTOFMEMORY;
            break;
        default:
            // Nothing has been allocated for the result on this path, so there is nothing to free.
            return DISP_E_BADVARTYPE;
    }
    // The result owns fresh copies, so clearing the destination (even when it is the
    // source) loses nothing.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}
