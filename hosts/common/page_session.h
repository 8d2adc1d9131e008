#pragma once
// A property frame on one filter, driven as a user drives it, and its state as
// JSON: what `zkefx page` prints and what a browser frame draws. The frame shows
// the filter's page list (its property page, then its About page); message
// boxes, colour dialogs, shell requests and help requests go to the session's
// desktop, which records them (and finds help files in this system's files).
//
// A session belongs to the thread that made it: the frame's windows and the
// desktop are that thread's.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/settings_table.h"
#include "platform/dshow/property_frame.h"
#include "platform/win/recording_desktop.h"

namespace zk::host {

// What a user does at the frame.
struct PageAction {
    enum class Kind {
        Click,
        Type,
        Slide,
        Spin,
        Hover,
        Press,
        Release,
        Key,
        Color,
        Apply,
        Ok,
        Cancel
    };
    Kind kind = Kind::Click;
    int id = 0;        // the control (Hover: 0 is the page itself)
    std::string text;  // Type: the edit's new text; Key: the key's name ("F1")
    int value = 0;     // Slide: the position; Spin: 1 up, -1 down; Color: 0x00BBGGRR
};

// An action the page cannot take: no such control, one of another kind, one
// that is hidden or disabled, or a frame that is closed already.
struct PageActionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Records like RecordingDesktop; files are looked up in this system's file system.
class SessionDesktop : public win::RecordingDesktop {
  public:
    DWORD fileAttributes(std::string_view path) override;
};

class PageSession {
  public:
    // Opens the frame on `filter`, page `initialPage` shown (0 the property
    // page, 1 the About page). Throws std::runtime_error when it cannot open.
    PageSession(IUnknown* filter, const FilterDescriptor& descriptor, size_t initialPage = 0);
    ~PageSession();

    void perform(const PageAction& action);
    bool isOpen() const { return frame_ && frame_->isOpen(); }

    // The state: the page shown (dialog, font, size) and its controls in
    // template order, help line, dirty, Apply, what the desktop was asked for,
    // and every property read through the filter's interface now.
    nlohmann::ordered_json state() const;
    // The filter's properties alone, as in state()["filter"].
    nlohmann::ordered_json filterProperties() const;

    PropertyFrame& frame() { return *frame_; }
    SessionDesktop& desktop() { return desktop_; }

  private:
    nlohmann::ordered_json pageState() const;
    void requireControl(int id) const;

    ComPtr<IUnknown> filter_;
    const FilterDescriptor& descriptor_;
    SessionDesktop desktop_;
    win::ScopedDesktop desktopScope_;
    std::unique_ptr<PropertyFrame> frame_;
    std::optional<nlohmann::ordered_json> closedPage_;  // the page as it was when the frame closed
};

// "F1", "Up", "Tab" ... as a virtual key; nothing for a name it does not know.
std::optional<UINT> virtualKeyNamed(std::string_view name);

}  // namespace zk::host
