/*
 * Plays a user's actions on a filter's property pages and describes the result as JSON. perform()
 * checks an action, passes it to the property frame as input and turns refusals into
 * PageActionError; state() then reports the page, the filter's property values and what the pages
 * asked of the desktop. That desktop belongs to the session and records message boxes, help and
 * file requests and colour dialogs. OK and Cancel save the page's state first, so that state() can
 * still describe it after the frame has closed.
 */
#include "hosts/common/page_session.h"

#include <sys/stat.h>

#include <cstdio>

#include "filters/automation/interfaces.h"
#include "hosts/common/filter_factory.h"
#include "module/catalog.h"
#include "platform/win/desktop.h"

namespace zk::host {
namespace {

using json = nlohmann::ordered_json;

// A COLORREF keeps red in its lowest byte, so the order is reversed for the text: 0x000080FF
// becomes "#FF8000". The seven characters and the terminator fill the buffer exactly.
std::string colorText(COLORREF color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(color), GetGValue(color),
                  GetBValue(color));
    return text;
}

// The first six keys are written for every control. The rest appear only when they apply, so a
// reader must take a missing key as "not set" or "not applicable".
json controlJson(const win::ControlSnapshot& c) {
    json j = {
        {"id", c.id},           {"kind", win::controlKindName(c.kind)},
        {"text", c.text},       {"rect", {c.rect.x, c.rect.y, c.rect.cx, c.rect.cy}},
        {"enabled", c.enabled}, {"visible", c.visible},
    };
    if (c.groupStart) j["group"] = true;
    if (c.focused) j["focused"] = true;
    // Only BST_CHECKED counts as checked; an indeterminate box is reported as false.
    if (c.check) j["checked"] = *c.check == BST_CHECKED;
    // This and the tests below ask whether a value is present, not whether it is nonzero: a
    // position of 0 is still written.
    if (c.pos) j["pos"] = *c.pos;
    if (c.min) j["min"] = *c.min;
    if (c.max) j["max"] = *c.max;
    if (c.pageSize) j["page_size"] = *c.pageSize;
    if (c.buddyId) j["buddy"] = *c.buddyId;
    // Low style bits mean different things in different window classes, so the control's kind is
    // tested along with the bit, here and for the sunken edge.
    if (c.kind == win::ControlKind::Edit && (c.style & ES_NUMBER)) j["digits"] = true;
    if (c.style & SS_SUNKEN &&
        (c.kind == win::ControlKind::Frame || c.kind == win::ControlKind::Text))
        j["sunken"] = true;
    if (c.iconId) j["icon"] = c.iconId;
    if (c.paint.message) {
        json paint = {{"text_color", colorText(c.paint.textColor)},
                      {"back_mode", c.paint.backMode == TRANSPARENT ? "transparent" : "opaque"}};
        // With a transparent background the back colour is not drawn, so it is left out.
        if (c.paint.backMode != TRANSPARENT) paint["back_color"] = colorText(c.paint.backColor);
        if (c.paint.brushColor) paint["brush"] = colorText(*c.paint.brushColor);
        j["paint"] = paint;
    }
    return j;
}

// Turns a refused input into PageActionError. The message names the button when one is given,
// otherwise the control: id 7 gives "control 7: " and the reason.
void require(win::InputRefusal refusal, int id, std::string_view button = {}) {
    // A digits-only edit that dropped other characters took the digits, as it does
    // for a user; every other refusal means the action did not happen.
    if (refusal == win::InputRefusal::None || refusal == win::InputRefusal::RefusedChars) return;
    const std::string what =
        button.empty() ? "control " + std::to_string(id) : "the " + std::string(button) + " button";
    throw PageActionError(what + ": " + std::string(win::inputRefusalText(refusal)));
}

}  // namespace

// The recording desktop's own answer is dropped; the real file system decides. Links are followed,
// and anything that exists and is not a directory counts as a normal file.
DWORD SessionDesktop::fileAttributes(std::string_view path) {
    win::RecordingDesktop::fileAttributes(path);  // recorded as queried
    struct stat info {};
    if (::stat(win::hostPath(path).c_str(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// The frame is opened in the body, when `desktop_` and its scope already exist, so whatever the
// pages ask of the desktop while opening reaches this session.
PageSession::PageSession(IUnknown* filter, const FilterDescriptor& descriptor, size_t initialPage)
    : filter_(filter), descriptor_(descriptor), desktopScope_(desktop_) {
    // The pages come from the module, as the filter does: a frame builds them
    // by class id from the filter's page list.
    const HRESULT hr = PropertyFrame::open(filter, &createPage, frame_, initialPage,
                                           std::string(descriptor.displayName) + " Properties");
    // A success code without a frame is a failure as well, since the other methods use `frame_` as
    // soon as the session counts as open.
    if (FAILED(hr) || !frame_) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        throw std::runtime_error("the property frame did not open (" + std::string(code) + ")");
    }
}

// The body runs before any member is destroyed, which is why the frame is reset here and not left
// to the order of the members.
PageSession::~PageSession() {
    frame_.reset();  // closes an open frame as Cancel does, while the desktop is installed
}

void PageSession::requireControl(int id) const {
    // Id 0 passes unchecked, as an action that names no control.
    if (id != 0 && !frame_->control(id))
        throw PageActionError("the page has no control " + std::to_string(id));
}

void PageSession::perform(const PageAction& action) {
    if (!isOpen()) throw PageActionError("the property frame is closed");
    using Kind = PageAction::Kind;
    // These five kinds address no control, so their `id` is not looked at. For the others a
    // missing control is reported here, before any input is sent.
    if (action.kind != Kind::Key && action.kind != Kind::Color && action.kind != Kind::Apply &&
        action.kind != Kind::Ok && action.kind != Kind::Cancel)
        requireControl(action.id);
    PropertyFrame& f = *frame_;
    switch (action.kind) {
        case Kind::Click:
            return require(f.click(action.id), action.id);
        case Kind::Type:
            return require(f.type(action.id, action.text), action.id);
        case Kind::Slide:
            return require(f.slide(action.id, action.value), action.id);
        case Kind::Spin:
            // Only the sign counts: 3 makes a single call upwards, 0 and -3 a single call
            // downwards.
            return require(f.spin(action.id, action.value > 0), action.id);
        case Kind::Hover:
            return require(f.hover(action.id), action.id);
        case Kind::Press:
            return require(f.press(action.id), action.id);
        case Kind::Release:
            return require(f.release(action.id), action.id);
        case Kind::Key: {
            const auto key = virtualKeyNamed(action.text);
            if (!key) throw PageActionError("no key named " + action.text);
            return f.key(*key);
        }
        case Kind::Color:
            // Nothing happens on the page: the colour is queued as the answer to a colour dialog,
            // so this action has to come before the one that opens the dialog.
            desktop_.colorAnswers.push_back(static_cast<COLORREF>(action.value));
            return;
        case Kind::Apply:
            return require(f.clickApply(), PropertyFrame::kApplyId, "Apply");
        case Kind::Ok:
        case Kind::Cancel: {
            // Taken before the click, because pageState() needs the open frame. If the click is
            // refused the copy does no harm: state() uses it only once the frame is closed.
            closedPage_ = pageState();
            const bool ok = action.kind == Kind::Ok;
            return require(ok ? f.clickOk() : f.clickCancel(), 0, ok ? "OK" : "Cancel");
        }
    }
}

// Needs a live frame with an active page; state() and perform() check isOpen() before calling it.
json PageSession::pageState() const {
    const win::DialogSnapshot s = frame_->snapshot();
    json controls = json::array();
    std::string helpLine;
    for (const win::ControlSnapshot& c : s.controls) {
        controls.push_back(controlJson(c));
        // The text of control 113 is repeated as "help_line", which stays empty on a page without
        // that control.
        if (c.id == 113) helpLine = c.text;
    }
    const auto& page = frame_->pages()[frame_->activePage()];
    // The JSON library makes an object of a list whose items are all pairs starting with a string,
    // and an array of other lists: "size" becomes [cx, cy]. IsPageDirty answers S_FALSE for an
    // unchanged page, also a success code, hence the comparison with S_OK.
    return {
        {"page",
         {{"index", frame_->activePage()},
          {"title", page.title},
          {"dialog", s.id},
          {"font", s.fontName},
          {"point_size", s.fontPointSize},
          {"size", {s.cx, s.cy}},
          {"base_units", {s.units.cx, s.units.cy}}}},
        {"controls", controls},
        {"help_line", helpLine},
        {"dirty", page.page && page.page->IsPageDirty() == S_OK},
    };
}

// Reads the values from the filter itself, not from the controls, so edits the page has not yet
// passed on do not show. An effect missing from the catalog or without its automation interface
// gives an empty object.
json PageSession::filterProperties() const {
    json properties = json::object();
    const catalog::Filter* entry = catalog::find(descriptor_.hostName);
    ComPtr<IZKEffect> effect;
    if (!entry || FAILED(filter_->QueryInterface(entry->ids.automation, effect.putVoid())) ||
        !effect)
        return properties;
    for (const SettingDef& s : descriptor_.settings) {
        LONG value = 0;
        // A property that cannot be read is left out and the others are still reported.
        if (FAILED(effect->GetProperty(s.dispid, &value))) continue;
        if (s.type == SettingType::Bool)
            properties[std::string(s.property)] = value != 0;
        else
            properties[std::string(s.property)] = value;
    }
    return properties;
}

json PageSession::state() const {
    json j = isOpen() ? pageState() : closedPage_.value_or(json::object());
    j["open"] = isOpen();
    // The saved page was captured before OK or Cancel was clicked and may say it was dirty; a
    // closed page has nothing pending.
    if (!isOpen()) j["dirty"] = false;
    json pages = json::array();
    if (frame_)
        for (const PropertyFrame::Page& p : frame_->pages())
            pages.push_back({{"title", p.title}, {"help_file", p.helpFile}});
    j["pages"] = pages;
    j["apply_enabled"] = isOpen() && frame_->applyEnabled();
    // The desktop's lists are copied, not emptied, so a request reported once appears again in the
    // next state.
    json messages = json::array(), opened = json::array(), help = json::array();
    for (const win::MessageBoxRequest& m : desktop_.messageBoxes)
        messages.push_back({{"caption", m.caption}, {"text", m.text}});
    for (const win::ShellExecuteRequest& r : desktop_.shellRequests) opened.push_back(r.file);
    for (const win::HtmlHelpRequest& r : desktop_.helpRequests) help.push_back(r.file);
    j["messages"] = messages;
    j["opened"] = opened;
    j["help"] = help;
    json colors = json::array();
    for (const win::ColorDialogRequest& r : desktop_.colorDialogs)
        colors.push_back({{"initial", colorText(r.initial)}, {"flags", r.flags}});
    j["color_dialogs"] = colors;
    j["cursor"] = desktop_.cursor() ? json(std::string(desktop_.cursor()->name)) : json("arrow");
    j["filter"] = filterProperties();
    return j;
}

// Names must match exactly, case included: "F1" is found, "f1" is not.
std::optional<UINT> virtualKeyNamed(std::string_view name) {
    struct Key {
        std::string_view name;
        UINT key;
    };
    // Shift+Tab carries the shift flag in the same number as the key code, so one value describes
    // the whole stroke.
    static constexpr Key kKeys[] = {
        {"F1", VK_F1},         {"Up", VK_UP},
        {"Down", VK_DOWN},     {"Left", VK_LEFT},
        {"Right", VK_RIGHT},   {"Home", VK_HOME},
        {"End", VK_END},       {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT}, {"Tab", VK_TAB},
        {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE},
        {"Space", VK_SPACE},   {"Shift+Tab", VK_TAB | win::UserInput::kWithShift},
    };
    for (const Key& k : kKeys)
        if (k.name == name) return k.key;
    return {};
}

}  // namespace zk::host
