// The browser's property frame over the page session of the pages: the
// browser's actions become the user's input at that frame (so each page gets
// the platform's messages in the platform's order), and each answer is the
// session's state with what the browser needs on top: which desktop requests
// are new since the last answer, and a colour dialog to show.

#include <memory>
#include <string>

#include "hosts/common/page_session.h"
#include "hosts/studio/frame_session.h"
#include "hosts/studio/ui_thread.h"

namespace zk::studio {
namespace {

using json = Json;

// Parses "rrggbb" into a COLORREF (0x00BBGGRR).
COLORREF parseColour(const json& value) {
    const std::string text = value.is_string() ? value.get<std::string>() : "";
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw ActionError("a colour is six hexadecimal digits, RRGGBB");
    const unsigned long rgb = std::stoul(text, nullptr, 16);
    return static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

std::string colourText(COLORREF colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(colour), GetGValue(colour),
                  GetBValue(colour));
    return text;
}

host::PageAction pageAction(host::PageAction::Kind kind, int id = 0, std::string text = {},
                            int value = 0) {
    return {kind, id, std::move(text), value};
}

int controlId(const json& request) {
    if (!request.contains("id") || !request["id"].is_number_integer())
        throw ActionError("the action names its control by id");
    return request["id"].get<int>();
}

// Pixels back to dialog units of a dimension (4 per base width, 8 per base
// height), rounded up so that the page always fits.
int dialogUnits(int pixels, int perBase, int base) {
    return base > 0 ? (pixels * perBase + base - 1) / base : 0;
}

// The entries of `all` from `from` on.
json since(const json& all, size_t from) {
    json fresh = json::array();
    for (size_t i = from; i < all.size(); ++i) fresh.push_back(all[i]);
    return fresh;
}

class WebFrameSession : public FrameSession {
  public:
    explicit WebFrameSession(host::HostFilter& filter)
        : filter_(filter), title_(filter.descriptor().displayName) {
        open();
    }

    json state() override {
        json state = session_->state();
        state["title"] = title_;
        state["activation"] = activation_;
        if (session_->isOpen()) {
            // The styles say what the page's JSON leaves to the frame: how an
            // up-down sits at its buddy, how a text is aligned, a text that
            // answers the mouse.
            const win::DialogSnapshot snapshot = session_->frame().snapshot();
            json& controls = state["controls"];
            for (size_t i = 0; i < controls.size() && i < snapshot.controls.size(); ++i)
                controls[i]["style"] = snapshot.controls[i].style;
            // Every page's size in dialog units (the frame reports pixels of
            // the shown page's units), so that the browser can make room for
            // the largest page and switching pages moves nothing around it.
            const auto& pages = session_->frame().pages();
            json& listed = state["pages"];
            for (size_t i = 0; i < listed.size() && i < pages.size(); ++i)
                listed[i]["size"] = {dialogUnits(pages[i].size.cx, 4, snapshot.units.cx),
                                     dialogUnits(pages[i].size.cy, 8, snapshot.units.cy)};
        }
        // The browser shows each message box, address and help request once.
        const size_t messages = state["messages"].size(), opened = state["opened"].size(),
                     help = state["help"].size();
        state["messages"] = since(state["messages"], shownMessages_);
        state["opened"] = since(state["opened"], shownOpened_);
        state["help"] = since(state["help"], shownHelp_);
        shownMessages_ = messages;
        shownOpened_ = opened;
        shownHelp_ = help;
        state["color_request"] = nullptr;
        const auto& dialogs = session_->desktop().colorDialogs;
        if (dialogs.size() > shownColorDialogs_ && colorButton_) {
            const win::ColorDialogRequest& request = dialogs.back();
            json custom = json::array();
            for (COLORREF c : request.customColors) custom.push_back(colourText(c));
            state["color_request"] = {{"id", colorButton_},
                                      {"initial", colourText(request.initial)},
                                      {"custom", std::move(custom)}};
        }
        shownColorDialogs_ = dialogs.size();
        colorButton_ = 0;
        return state;
    }

    void act(const json& request) override {
        const std::string action = request.value("action", "");
        using Kind = host::PageAction::Kind;
        if (action == "open") {
            if (!session_->isOpen()) open();
            return;
        }
        if (!session_->isOpen()) throw ActionError("the property frame is closed");
        try {
            if (action == "click") {
                colorButton_ = controlId(request);
                session_->perform(pageAction(Kind::Click, colorButton_));
            } else if (action == "choose-color") {
                // The browser's colour dialog was confirmed: the same click, with
                // the colour waiting as the dialog's answer.
                const COLORREF colour = parseColour(request.value("color", json()));
                const int id = controlId(request);
                session_->perform({Kind::Color, 0, {}, static_cast<int>(colour)});
                session_->perform(pageAction(Kind::Click, id));
            } else if (action == "type") {
                if (!request.contains("text") || !request["text"].is_string())
                    throw ActionError("type needs the edit's text");
                session_->perform(
                    pageAction(Kind::Type, controlId(request), request["text"].get<std::string>()));
            } else if (action == "slide") {
                if (!request.contains("pos") || !request["pos"].is_number_integer())
                    throw ActionError("slide needs the position");
                session_->perform({Kind::Slide, controlId(request), {}, request["pos"].get<int>()});
            } else if (action == "spin") {
                const std::string direction = request.value("direction", "");
                if (direction != "up" && direction != "down")
                    throw ActionError("spin goes up or down");
                session_->perform({Kind::Spin, controlId(request), {}, direction == "up" ? 1 : -1});
            } else if (action == "hover" || action == "press" || action == "release") {
                const Kind kind = action == "hover"   ? Kind::Hover
                                  : action == "press" ? Kind::Press
                                                      : Kind::Release;
                session_->perform(pageAction(kind, controlId(request)));
            } else if (action == "key") {
                if (request.value("key", "") != "F1") throw ActionError("the key taken is F1");
                session_->perform(pageAction(Kind::Key, 0, "F1"));
            } else if (action == "tab") {
                const size_t page = request.value("page", size_t{0});
                if (page >= session_->frame().pages().size()) throw ActionError("no such page");
                session_->frame().showPage(page);
                ++activation_;
            } else if (action == "help") {
                // The frame's Help button: the page's help lookup.
                if (session_->frame().clickHelp() != win::InputRefusal::None)
                    throw ActionError("the Help button cannot be pressed now");
            } else if (action == "apply") {
                session_->perform(pageAction(Kind::Apply));
            } else if (action == "ok") {
                session_->perform(pageAction(Kind::Ok));
            } else if (action == "cancel") {
                session_->perform(pageAction(Kind::Cancel));
            } else {
                throw ActionError("unknown action " + action);
            }
        } catch (const host::PageActionError& e) {
            throw ActionError(e.what());
        }
    }

  private:
    void open() {
        session_.reset();  // the closed frame's pages go before new ones connect
        session_ = std::make_unique<host::PageSession>(filter_.filter(), filter_.descriptor());
        ++activation_;
        shownMessages_ = shownOpened_ = shownHelp_ = shownColorDialogs_ = 0;
    }

    host::HostFilter& filter_;
    std::string title_;
    std::unique_ptr<host::PageSession> session_;
    int activation_ = 0;  // counts the pages shown, so that the browser draws each one anew
    size_t shownMessages_ = 0, shownOpened_ = 0, shownHelp_ = 0, shownColorDialogs_ = 0;
    int colorButton_ = 0;  // the control of the last click: the one that opened a colour dialog
};

// A frame's windows, focus, mouse capture and desktop belong to the thread
// that made them, so each frame gets a thread of its own: two frames on one
// thread would send one page's requests to the other's desktop.
class OwnThreadSession : public FrameSession {
  public:
    explicit OwnThreadSession(host::HostFilter& filter) {
        thread_.call([&] { session_ = std::make_unique<WebFrameSession>(filter); });
    }
    ~OwnThreadSession() override {
        thread_.call([&] { session_.reset(); });
    }
    json state() override {
        return thread_.call([&] { return session_->state(); });
    }
    void act(const json& action) override {
        thread_.call([&] { session_->act(action); });
    }

  private:
    UiThread thread_;  // first member: it outlives the session made on it
    std::unique_ptr<WebFrameSession> session_;
};

}  // namespace

std::unique_ptr<FrameSession> openFrameSession(host::HostFilter& filter) {
    return std::make_unique<OwnThreadSession>(filter);
}

}  // namespace zk::studio
