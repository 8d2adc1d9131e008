/*
 * Keeps the colour state of device contexts and the lifetime of brushes, without drawing. The text
 * and background functions read or exchange fields of the DeviceContext they are given. Solid
 * brushes live in one mutex-guarded table from CreateSolidBrush() to DeleteObject(), while system
 * brushes sit in a static array outside it and are never counted or deleted.
 */
#include "platform/win/gdi.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace zk::win {
namespace {

// The map owns the brushes, keyed by the same address that callers hold as a handle. The mutex
// must be held for every access to it.
struct BrushTable {
    std::mutex mutex;
    std::unordered_map<GdiObject*, std::unique_ptr<GdiObject>> brushes;
};
BrushTable& brushTable() {
    static BrushTable table;
    return table;
}

}  // namespace

int liveBrushCount() {
    BrushTable& t = brushTable();
    std::lock_guard lock(t.mutex);
    return static_cast<int>(t.brushes.size());
}

}  // namespace zk::win

using zk::win::GdiObject;

COLORREF SetTextColor(HDC dc, COLORREF color) {
    // RGB() fills only the low 24 bits, so 0xFFFFFFFF cannot be mistaken for a colour it made.
    return dc ? std::exchange(dc->textColor, color) : 0xFFFFFFFF;
}
COLORREF GetTextColor(HDC dc) {
    return dc ? dc->textColor : 0xFFFFFFFF;
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
    return dc ? std::exchange(dc->backColor, color) : 0xFFFFFFFF;
}
COLORREF GetBkColor(HDC dc) {
    return dc ? dc->backColor : 0xFFFFFFFF;
}
int SetBkMode(HDC dc, int mode) {
    // A null context or unknown mode changes nothing and answers 0.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->backMode, mode);
}
int GetBkMode(HDC dc) {
    return dc ? dc->backMode : 0;
}

COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        case COLOR_GRAYTEXT:
            return RGB(109, 109, 109);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
        default:
            return RGB(0, 0, 0);
    }
}

HBRUSH GetSysColorBrush(int index) {
    static GdiObject brushes[32];
    if (index < 0 || index >= 32) return nullptr;
    // The array is filled once, even when several threads ask for their first brush together.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 32; ++i)
            brushes[i] = GdiObject{GdiObject::Type::Brush, GetSysColor(i), true};
    });
    return &brushes[index];
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_unique<GdiObject>(GdiObject{GdiObject::Type::Brush, color, false});
    GdiObject* handle = brush.get();
    zk::win::BrushTable& t = zk::win::brushTable();
    std::lock_guard lock(t.mutex);
    // The handle was taken before this move, which leaves the local pointer empty.
    t.brushes.emplace(handle, std::move(brush));
    return handle;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object || object->system) return FALSE;
    zk::win::BrushTable& t = zk::win::brushTable();
    std::lock_guard lock(t.mutex);
    // Erasing the entry destroys the brush; a handle not in the table erases nothing and gives
    // FALSE.
    return t.brushes.erase(object) ? TRUE : FALSE;
}
