#pragma once
// What a page asks of the desktop beyond its own windows: message boxes, the
// colour dialog, the shell's "open", HTML Help, file attributes and the mouse
// cursor. Each is a seam: the functions with the platform's names call the
// Desktop installed for the calling thread (ScopedDesktop), else the one the
// host installed for the process (setProcessDesktop), else one that writes
// each request to the standard error stream, answers OK, cancels colour dialogs
// and finds files in this system's file system.
// RecordingDesktop (recording_desktop.h) is the one for tests; StreamDesktop
// (stream_desktop.h) one a command-line host prints with.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/win_constants.h"
#include "platform/win/window.h"

namespace zk::win {

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = MB_OK;
};
struct ColorDialogRequest {
    HWND owner = nullptr;
    COLORREF initial = 0;  // meaningful with CC_RGBINIT
    DWORD flags = 0;
    std::array<COLORREF, 16> customColors{};
};
struct ShellExecuteRequest {
    HWND owner = nullptr;
    std::string verb;  // empty: the default verb
    std::string file;
    std::string parameters;
    std::string directory;
    int show = SW_SHOWNORMAL;
};
struct HtmlHelpRequest {
    HWND caller = nullptr;
    std::string file;  // "path.chm::/topic.htm" for HH_DISPLAY_TOPIC
    UINT command = HH_DISPLAY_TOPIC;
    DWORD_PTR data = 0;
};

// The system cursors.
struct CursorShape {
    int id;
    std::string_view name;  // "arrow", "ibeam", "wait", "cross", "hand", "help", ...
};

class Desktop {
  public:
    virtual ~Desktop() = default;

    // Shows a message box and answers the button pressed (IDOK, IDCANCEL, ...).
    virtual int messageBox(const MessageBoxRequest& request) = 0;
    // Shows the colour dialog: the chosen colour, or none when cancelled. May
    // change the request's custom colours, which go back to the caller's table.
    virtual std::optional<COLORREF> chooseColor(ColorDialogRequest& request) = 0;
    // Opens a file or an address; true when the shell did.
    virtual bool shellExecute(const ShellExecuteRequest& request) = 0;
    // Whether the HTML Help viewer can be loaded; when not, HtmlHelp does nothing.
    virtual bool htmlHelpAvailable() { return true; }
    virtual void htmlHelp(const HtmlHelpRequest& request) = 0;
    // The attributes of a file or directory (FILE_ATTRIBUTE_*), or
    // INVALID_FILE_ATTRIBUTES when there is none. Paths are the platform's,
    // with "\" between their parts.
    virtual DWORD fileAttributes(std::string_view path) = 0;
    // Called when the cursor shown changes.
    virtual void cursorChanged(HCURSOR /*cursor*/) {}

    // The cursor shown, and the cursors of the window classes (GCLP_HCURSOR):
    // state of the desktop session, so that each test starts from the defaults.
    HCURSOR cursor() const { return cursor_; }
    HCURSOR setCursor(HCURSOR cursor);
    HCURSOR classCursor(WindowType type) const;
    void setClassCursor(WindowType type, HCURSOR cursor);

  private:
    HCURSOR cursor_ = nullptr;
    std::array<std::optional<HCURSOR>, 8> classCursors_{};
};

// The desktop the calling thread uses.
Desktop& currentDesktop();
// The process's desktop when no thread installed its own; null: the default one.
void setProcessDesktop(Desktop* desktop);

// Installs a desktop for the calling thread while it lives.
class ScopedDesktop {
  public:
    explicit ScopedDesktop(Desktop& desktop);
    ~ScopedDesktop();
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

  private:
    Desktop* previous_;
};

// A platform path ("dir\Filters\x.htm") as a path of this system: every "\"
// becomes "/".
std::string hostPath(std::string_view platformPath);

}  // namespace zk::win

struct CHOOSECOLOR {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;      // the initial colour in, the chosen one out
    COLORREF* lpCustColors;  // 16 colours, kept by the caller between calls
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
};

inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_NO = 32648;
inline constexpr int IDC_HAND = 32649;
inline constexpr int IDC_HELP = 32651;

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
// TRUE when the user chose a colour (then in rgbResult).
BOOL ChooseColor(CHOOSECOLOR* request);
// Above 32 when the shell opened the file; SE_ERR_NOASSOC (31) when it did not.
INT_PTR ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                     const char* directory, int show);
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;
// The help viewer's window; null (also when the viewer cannot be loaded).
HWND HtmlHelp(HWND caller, const char* file, UINT command, DWORD_PTR data);
DWORD GetFileAttributes(const char* path);
// The system cursor `id` (IDC_*) when `instance` is null; null otherwise or
// for an unknown id.
HCURSOR LoadCursor(HINSTANCE instance, int id);
HCURSOR SetCursor(HCURSOR cursor);  // answers the previous one
HCURSOR GetCursor();
