#pragma once
// The handle and value types of the windowing layer, with the widths and the
// packing helpers the original platform gives them. Windows, devices and
// brushes are objects of this layer; a handle is a pointer to one.

#include <cstdint>

#include "platform/win/scalar_types.h"

using UINT = uint32_t;
using INT = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using COLORREF = DWORD;
using HANDLE = void*;

namespace zk::win {
class Window;
struct DeviceContext;
struct GdiObject;
struct CursorShape;
class ResourceModule;
struct IconResource;
}  // namespace zk::win

using HWND = zk::win::Window*;
using HDC = zk::win::DeviceContext*;
using HGDIOBJ = zk::win::GdiObject*;
using HBRUSH = zk::win::GdiObject*;
using HFONT = zk::win::GdiObject*;
using HCURSOR = const zk::win::CursorShape*;
using HICON = const zk::win::IconResource*;
using HINSTANCE = const zk::win::ResourceModule*;
using HMODULE = HINSTANCE;

// A window procedure, and a dialog procedure (TRUE: handled).
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPCRECT = const RECT*;
using LPRECT = RECT*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr WORD LOWORD(uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr LONG MAKELONG(uint32_t low, uint32_t high) {
    return static_cast<LONG>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr WPARAM MAKEWPARAM(uint32_t low, uint32_t high) {
    return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high)));
}
constexpr LPARAM MAKELPARAM(uint32_t low, uint32_t high) {
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high)));
}
// The signed 16-bit halves, as ranges and positions are packed.
constexpr int16_t LOSHORT(uintptr_t v) {
    return static_cast<int16_t>(LOWORD(v));
}
constexpr int16_t HISHORT(uintptr_t v) {
    return static_cast<int16_t>(HIWORD(v));
}

// Colours: 0x00BBGGRR.
constexpr COLORREF RGB(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

// A window handle carried in a message parameter, and back.
inline LPARAM lparamFromWindow(HWND h) {
    return reinterpret_cast<LPARAM>(h);
}
inline HWND windowFromParam(uintptr_t v) {
    return reinterpret_cast<HWND>(v);
}
inline HWND windowFromParam(intptr_t v) {
    return reinterpret_cast<HWND>(v);
}
