// The browser's property frame over the headless frame of the platform
// layer: the browser's actions become the user's input at that frame (so the
// page gets the platform's messages in the platform's order), and each answer
// is a snapshot of the page shown.

#include <memory>
#include <string>

#include "hosts/studio/frame_session.h"
#include "hosts/studio/page_factory.h"
#include "hosts/studio/web_desktop.h"
#include "platform/dshow/property_frame.h"
#include "platform/win/dialog_snapshot.h"

namespace zk::studio {
namespace {

using nlohmann::json;

constexpr uint16_t kNoId = 0xFFFF;  // controls without an id of their own

std::string colourText(COLORREF colour) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // COLORREF is 0x00BBGGRR; the browser speaks "rrggbb".
    const uint8_t rgb[3] = {static_cast<uint8_t>(colour & 0xFF),
                            static_cast<uint8_t>((colour >> 8) & 0xFF),
                            static_cast<uint8_t>((colour >> 16) & 0xFF)};
    std::string text;
    for (uint8_t c : rgb) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

COLORREF parseColour(const json& value) {
    const std::string text = value.is_string() ? value.get<std::string>() : "";
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw ActionError("a colour is six hexadecimal digits, RRGGBB");
    const unsigned long rgb = std::stoul(text, nullptr, 16);
    return static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

json controlJson(const win::ControlSnapshot& c) {
    json control = {
        {"id", c.id},           {"kind", std::string(win::controlKindName(c.kind))},
        {"text", c.text},       {"rect", {c.rect.x, c.rect.y, c.rect.cx, c.rect.cy}},
        {"enabled", c.enabled}, {"visible", c.visible},
    };
    if (c.check) control["checked"] = *c.check == BST_CHECKED;
    if (c.pos) control["pos"] = *c.pos;
    if (c.min) control["min"] = *c.min;
    if (c.max) control["max"] = *c.max;
    if (c.pageSize) control["page"] = *c.pageSize;
    if (c.buddyId) control["buddy"] = *c.buddyId;
    if (c.kind == win::ControlKind::Text) {
        const DWORD align = c.style & 0x3;  // SS_LEFT 0, SS_CENTER 1, SS_RIGHT 2
        if (align == 1) control["align"] = "center";
        if (align == 2) control["align"] = "right";
        if (c.style & SS_NOTIFY) control["notify"] = true;
    }
    if (c.kind == win::ControlKind::Edit) control["digits"] = (c.style & ES_NUMBER) != 0;
    if (c.kind == win::ControlKind::UpDown) {
        if (c.style & UDS_ALIGNRIGHT) control["attach"] = "right";
        if (c.style & UDS_ALIGNLEFT) control["attach"] = "left";
    }
    // What the page answered when the control was painted: the help line's and
    // the link's text colour, a swatch's brush.
    if (c.paint.message != 0) {
        if (c.paint.textColor != 0) control["text_color"] = colourText(c.paint.textColor);
        if (c.paint.brushColor && c.kind == win::ControlKind::Frame)
            control["color"] = colourText(*c.paint.brushColor);
    }
    return control;
}

class WebFrameSession : public FrameSession {
  public:
    explicit WebFrameSession(host::HostFilter& filter) : filter_(filter) {
        title_ = std::string(filter.descriptor().displayName);
        open();
    }

    json state() override {
        json state = {
            {"title", title_}, {"open", frame_ && frame_->isOpen()}, {"activation", activation_}};
        if (frame_ && frame_->isOpen()) {
            json pages = json::array();
            for (const PropertyFrame::Page& page : frame_->pages())
                pages.push_back({{"title", page.title}});
            state["pages"] = std::move(pages);
            state["active"] = frame_->activePage();
            state["dirty"] = frame_->applyEnabled();
            const win::DialogSnapshot snapshot = frame_->snapshot();
            json controls = json::array();
            std::string helpLine;
            for (const win::ControlSnapshot& c : snapshot.controls) {
                controls.push_back(controlJson(c));
                if (c.id == kHelpLineId) helpLine = c.text;
            }
            state["page"] = {
                {"dialog",
                 {{"id", snapshot.id},
                  {"width", snapshot.cx},
                  {"height", snapshot.cy},
                  {"font", {{"face", snapshot.fontName}, {"points", snapshot.fontPointSize}}},
                  {"units", {{"cx", snapshot.units.cx}, {"cy", snapshot.units.cy}}}}},
                {"controls", std::move(controls)},
                {"help_line", helpLine},
                {"cursor", cursorName()},
            };
        }
        const WebDesktop::Requests requests = desktop_.takeRequests();
        json messages = json::array();
        for (const win::MessageBoxRequest& box : requests.messageBoxes)
            messages.push_back({{"caption", box.caption}, {"text", box.text}});
        state["messages"] = std::move(messages);
        state["opened"] = requests.opened;
        state["help"] = requests.help;
        if (requests.colorDialog) {
            json custom = json::array();
            for (COLORREF c : requests.colorDialog->customColors) custom.push_back(colourText(c));
            state["color_request"] = {{"id", colorButton_},
                                      {"initial", colourText(requests.colorDialog->initial)},
                                      {"custom", std::move(custom)}};
        } else {
            state["color_request"] = nullptr;
        }
        return state;
    }

    json act(const json& request) override {
        win::ScopedDesktop desktop(desktop_);
        const std::string action = request.value("action", "");
        if (action == "open") {
            if (!frame_ || !frame_->isOpen()) open();
            return state();
        }
        if (!frame_ || !frame_->isOpen()) throw ActionError("the property frame is closed");
        win::UserInput& input = frame_->input();
        win::InputRefusal refused = win::InputRefusal::None;
        if (action == "click") {
            colorButton_ = controlId(request);
            refused = input.click(control(request));
        } else if (action == "choose-color") {
            // The browser's colour dialog was confirmed: the click again, answered.
            std::optional<std::array<COLORREF, 16>> custom;
            if (request.contains("custom") && request["custom"].is_array() &&
                request["custom"].size() == 16) {
                custom.emplace();
                for (size_t i = 0; i < 16; ++i) (*custom)[i] = parseColour(request["custom"][i]);
            }
            desktop_.answerNextColorDialog(parseColour(request.value("color", json())), custom);
            colorButton_ = controlId(request);
            refused = input.click(control(request));
        } else if (action == "type") {
            if (!request.contains("text") || !request["text"].is_string())
                throw ActionError("type needs the edit's text");
            const win::InputRefusal r =
                input.type(control(request), request["text"].get<std::string>());
            // A digits-only edit takes the digits and drops the rest, as typing does.
            if (r != win::InputRefusal::RefusedChars) refused = r;
        } else if (action == "slide") {
            if (!request.contains("pos") || !request["pos"].is_number_integer())
                throw ActionError("slide needs the position");
            refused = input.slide(control(request), request["pos"].get<int>());
        } else if (action == "spin") {
            const std::string direction = request.value("direction", "");
            if (direction != "up" && direction != "down") throw ActionError("spin goes up or down");
            refused = input.spin(control(request), direction == "up");
        } else if (action == "hover") {
            // 0: the pointer over the page itself.
            refused = controlId(request) == 0 ? input.hover(frame_->pageDialog())
                                              : input.hover(control(request));
        } else if (action == "press" || action == "release") {
            if (controlId(request) == 0) {
                input.hover(frame_->pageDialog());
            } else {
                refused = input.hover(control(request));
            }
            if (refused == win::InputRefusal::None)
                action == "press" ? input.press() : input.release();
        } else if (action == "key") {
            if (request.value("key", "") != "F1") throw ActionError("the keys taken are: F1");
            input.key(VK_F1);
        } else if (action == "tab") {
            const size_t page = request.value("page", size_t{0});
            if (page >= frame_->pages().size()) throw ActionError("no such page");
            frame_->showPage(page);
            ++activation_;
        } else if (action == "apply") {
            frame_->clickApply();
        } else if (action == "ok") {
            frame_->clickOk();
        } else if (action == "cancel") {
            frame_->clickCancel();
        } else {
            throw ActionError("unknown action " + action);
        }
        frame_->run();
        if (refused != win::InputRefusal::None)
            throw ActionError(std::string(win::inputRefusalText(refused)));
        return state();
    }

  private:
    static constexpr uint16_t kHelpLineId = 113;

    void open() {
        win::ScopedDesktop desktop(desktop_);
        const HRESULT hr = PropertyFrame::open(filter_.filter(), createPropertyPage, frame_, 0,
                                               title_ + " Properties");
        if (FAILED(hr)) throw host::HostFailure("cannot open the property frame of " + title_, hr);
        ++activation_;
    }

    static int controlId(const json& request) {
        if (!request.contains("id") || !request["id"].is_number_integer())
            throw ActionError("the action names its control by id");
        return request["id"].get<int>();
    }

    HWND control(const json& request) const {
        const int id = controlId(request);
        HWND window = frame_->control(id);
        if (!window) throw ActionError("the page has no control " + std::to_string(id));
        return window;
    }

    std::string cursorName() const {
        const HCURSOR cursor = desktop_.cursor();
        return cursor ? std::string(cursor->name) : std::string();
    }

    host::HostFilter& filter_;
    std::string title_;
    WebDesktop desktop_;
    std::unique_ptr<PropertyFrame> frame_;
    int activation_ = 0;
    int colorButton_ = 0;  // the button of the last click: it opened any colour dialog
};

}  // namespace

std::unique_ptr<FrameSession> openFrameSession(host::HostFilter& filter) {
    return std::make_unique<WebFrameSession>(filter);
}

}  // namespace zk::studio
