#pragma once
// The little of the graphics layer the dialogs use: a device context carrying
// the text colour, background colour and background mode a control is drawn
// with, solid brushes, and the system colours. Nothing is drawn; a frame reads
// what a control would be drawn with from its paint record (window.h).

#include "platform/win/win_constants.h"

namespace zk::win {

struct DeviceContext {
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    int backMode = OPAQUE;
};

// A brush (or a font). System brushes live as long as the process; brushes from
// CreateSolidBrush until DeleteObject.
struct GdiObject {
    enum class Type { Brush, Font } type = Type::Brush;
    COLORREF color = 0;
    bool system = false;
};

// Brushes made by CreateSolidBrush and not yet deleted, in this process.
int liveBrushCount();

}  // namespace zk::win

COLORREF SetTextColor(HDC dc, COLORREF color);  // answers the previous one
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// The system colour `index` (COLOR_*): window white, texts black, button face
// RGB(240, 240, 240), grey text RGB(109, 109, 109).
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
HBRUSH CreateSolidBrush(COLORREF color);
// Deletes a brush from CreateSolidBrush; FALSE for a system brush or null.
BOOL DeleteObject(HGDIOBJ object);
