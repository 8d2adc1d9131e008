#include "module/pages/effect_property_page.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "effects/effect_cards.h"
#include "module/pages/frame_help_hook.h"
#include "module/pages/help_lookup.h"
#include "module/pages/page_info.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/desktop.h"
#include "platform/win/gdi.h"
#include "platform/win/resource_module.h"
#include "resources/identifiers.h"

namespace zk::pages {
namespace {

constexpr int32_t kTrue = -1;  // booleans as the interface delivers them
constexpr int32_t kUnconnectedSize = 1600;

const EffectCard& cardOf(std::string_view coclass) {
    for (const EffectCard* card : effectCards())
        if (card->descriptor.coclassName == coclass) return *card;
    throw std::invalid_argument("no filter " + std::string(coclass));
}

// The text without the blanks and tabs around it, as GetDlgItemInt reads it.
std::string_view trimmedBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int32_t toggled(int32_t value) {
    return value == kTrue ? 0 : kTrue;
}

}  // namespace

class EffectPropertyPage::GuardScope {
  public:
    explicit GuardScope(bool& guard) : guard_(guard), previous_(guard) { guard_ = true; }
    ~GuardScope() { guard_ = previous_; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

  private:
    bool& guard_;
    bool previous_;
};

EffectPropertyPage::EffectPropertyPage(IUnknown* outer, const PageTable& table)
    : CBasePropertyPage(nullptr, outer, table.dialog, table.title),
      table_(table),
      descriptor_(cardOf(table.coclassName).descriptor),
      automation_(res::filterClassIdsOf(cardOf(table.coclassName)).automation),
      saved_(descriptor_.settings.size(), 0),
      current_(descriptor_.settings.size(), 0) {}

EffectPropertyPage::~EffectPropertyPage() {
    if (hookedFrame_) removeFrameHelpHook(hookedFrame_);
}

int EffectPropertyPage::field(std::string_view property) const {
    const int index = descriptor_.findProperty(property);
    if (index < 0)
        throw std::logic_error("the " + std::string(table_.coclassName) + " page names " +
                               std::string(property) + ", which its filter has not");
    return index;
}

int32_t EffectPropertyPage::read(int fieldIndex) const {
    LONG value = 0;
    if (!effect_ || FAILED(effect_->GetProperty(descriptor_.settings[fieldIndex].dispid, &value)))
        return 0;
    return value;
}

void EffectPropertyPage::put(int fieldIndex) {
    if (effect_)
        effect_->PutProperty(descriptor_.settings[fieldIndex].dispid, current_[fieldIndex]);
}

void EffectPropertyPage::readAll(std::span<const std::string_view> order,
                                 std::vector<int32_t>& into) {
    if (order.empty()) {
        for (size_t i = 0; i < into.size(); ++i) into[i] = read(static_cast<int>(i));
        return;
    }
    for (std::string_view property : order) {
        const int i = field(property);
        into[i] = read(i);
    }
}

void EffectPropertyPage::putAll(std::span<const std::string_view> order,
                                const std::vector<int32_t>& values) {
    auto putOne = [&](int i) { effect_->PutProperty(descriptor_.settings[i].dispid, values[i]); };
    if (order.empty()) {
        for (size_t i = 0; i < values.size(); ++i) putOne(static_cast<int>(i));
        return;
    }
    for (std::string_view property : order) putOne(field(property));
}

void EffectPropertyPage::restoreSaved() {
    std::vector<std::string_view> order(table_.undoOrder.begin(), table_.undoOrder.end());
    if (order.empty())
        for (const SettingDef& s : descriptor_.settings) order.push_back(s.property);
    // A put of one edge is clamped against the edge opposite it as the filter
    // holds it then. The far edge goes first unless its saved value lies at or
    // before the near edge the filter holds now; then the near edge goes first.
    // Either way neither put is clamped, as the saved pair is itself in order.
    auto orderPair = [&](std::string_view nearEdge, std::string_view farEdge) {
        const auto nearAt = std::find(order.begin(), order.end(), nearEdge);
        const auto farAt = std::find(order.begin(), order.end(), farEdge);
        if (nearAt == order.end() || farAt == order.end()) return;
        const bool farFirst = saved_[field(farEdge)] > read(field(nearEdge));
        std::string_view& first = nearAt < farAt ? *nearAt : *farAt;
        std::string_view& second = nearAt < farAt ? *farAt : *nearAt;
        first = farFirst ? farEdge : nearEdge;
        second = farFirst ? nearEdge : farEdge;
    };
    if (descriptor_.findProperty("Left") >= 0) {
        orderPair("Left", "Right");
        orderPair("Top", "Bottom");
    }
    putAll(order, saved_);
}

bool EffectPropertyPage::differsFromSaved() const {
    if (table_.undoOrder.empty()) {
        for (size_t i = 0; i < saved_.size(); ++i)
            if (read(static_cast<int>(i)) != saved_[i]) return true;
        return false;
    }
    for (std::string_view property : table_.undoOrder)
        if (read(field(property)) != saved_[field(property)]) return true;
    return false;
}

// ---- connecting ----

HRESULT EffectPropertyPage::OnConnect(IUnknown* object) {
    if (!object) return E_POINTER;
    ComPtr<IZKEffect> effect;
    if (FAILED(object->QueryInterface(automation_, effect.putVoid())) || !effect)
        return E_NOINTERFACE;
    ComPtr<IZKMCommon> common;
    if (FAILED(object->QueryInterface(IID_IZKMCommon, common.putVoid())) || !common)
        return E_NOINTERFACE;
    effect_ = effect;
    common_ = common;
    readAll(table_.connectOrder, saved_);
    current_ = saved_;

    filterName_ = std::string(table_.fallbackName);
    ComPtr<IFilterDisplayName> name;
    if (SUCCEEDED(effect_->QueryInterface(IID_IFilterDisplayName, name.putVoid())) && name) {
        BSTR text = nullptr;
        if (SUCCEEDED(name->GetDisplayName(&text))) filterName_ = com::utf8FromBstr(text);
        SysFreeString(text);
    }
    initialised_ = false;
    return S_OK;
}

HRESULT EffectPropertyPage::OnDisconnect() {
    // The filter gets back exactly what it held when the page connected: after
    // live edits, and after an activation that fitted the area to the frame.
    if (effect_ && (m_bDirty || differsFromSaved())) restoreSaved();
    if (!effect_ || !common_) return E_UNEXPECTED;
    effect_.reset();
    common_.reset();
    return S_OK;
}

HRESULT EffectPropertyPage::OnApplyChanges() {
    saved_ = current_;
    if (effect_) putAll(table_.applyOrder, current_);
    return S_OK;
}

void EffectPropertyPage::markDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

EffectPropertyPage::FrameSize EffectPropertyPage::frameSize() const {
    FrameSize frame;
    VARIANT_BOOL connected = VARIANT_FALSE;
    if (!common_ || FAILED(common_->get_IsNELMInputPinConnected(0, &connected)) ||
        connected == VARIANT_FALSE)
        return frame;
    LONG width = kUnconnectedSize, height = kUnconnectedSize;
    common_->get_InWidth(0, &width);
    common_->get_InHeight(0, &height);
    return {width, height, true};
}

// ---- activation ----

HRESULT EffectPropertyPage::OnActivate() {
    if (!effect_ || !common_) return S_FALSE;
    readAll(table_.activateOrder, current_);
    lastPointer_ = nullptr;
    const FrameSize frame = frameSize();
    setUpOwnControls(frame);
    setUpEffectArea(frame);
    afterEffectArea(frame);
    CheckDlgButton(m_hwnd, kAreaEnable,
                   current("EffectAreaEnabled") == kTrue ? BST_CHECKED : BST_UNCHECKED);
    applyEnablingRule();
    hookedFrame_ = GetParent(m_hwnd);
    installFrameHelpHook(hookedFrame_, m_hwnd, filterName_);
    initialised_ = true;
    return S_OK;
}

HRESULT EffectPropertyPage::OnDeactivate() {
    if (hookedFrame_) removeFrameHelpHook(hookedFrame_);
    hookedFrame_ = nullptr;
    initialised_ = false;
    return S_OK;
}

void EffectPropertyPage::setText(int id, int32_t value) {
    SetDlgItemInt(m_hwnd, id, static_cast<UINT>(value), TRUE);
}

void EffectPropertyPage::setSlider(int id, int valueText, int32_t lo, int32_t hi, int32_t pageSize,
                                   int32_t pos) {
    // The 32-bit range messages: an offset slider of a wide frame does not fit
    // the 16-bit halves of TBM_SETRANGE.
    SendDlgItemMessage(m_hwnd, id, TBM_SETRANGEMIN, FALSE, lo);
    SendDlgItemMessage(m_hwnd, id, TBM_SETRANGEMAX, TRUE, hi);
    SendDlgItemMessage(m_hwnd, id, TBM_SETPAGESIZE, 0, pageSize);
    SendDlgItemMessage(m_hwnd, id, TBM_SETPOS, TRUE, pos);
    setText(valueText, pos);
}

void EffectPropertyPage::setUpOwnControls(const FrameSize& frame) {
    for (const SliderDef& s : table_.sliders) {
        const PutRange range = sliderRange(descriptor_.settings[field(s.setting)]);
        const int32_t hi = range.hi == kInputHeight ? frame.height : range.hi;
        setSlider(s.id, s.valueText, range.lo, hi, s.pageSize, current(s.setting));
    }
    CheckDlgButton(m_hwnd, table_.enableCheck,
                   current("Enabled") == kTrue ? BST_CHECKED : BST_UNCHECKED);
    for (const CheckDef& c : table_.checks) {
        const bool on = current(c.setting) == kTrue;
        CheckDlgButton(m_hwnd, c.id, on != c.inverted ? BST_CHECKED : BST_UNCHECKED);
    }
    for (const RadioDef& r : table_.radios)
        CheckDlgButton(m_hwnd, r.id, current(r.setting) == r.value ? BST_CHECKED : BST_UNCHECKED);
}

// The 32-bit range and position messages: the 16-bit halves of UDM_SETRANGE
// and UDM_SETPOS would run the arrows backwards on frames wider or taller than
// 32767 pixels.
void EffectPropertyPage::setSpinRange(int id, int32_t lower, int32_t upper) {
    SendDlgItemMessage(m_hwnd, id, UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

void EffectPropertyPage::setSpinPos(int id, int32_t pos) {
    // The up-down writes the position into its edit when the edit's text differs;
    // the edit's change notification then runs the edit rule once more on that
    // text, which sets the same position and so stops, leaving the edit, the
    // up-down and the filter agreeing.
    SendDlgItemMessage(m_hwnd, id, UDM_SETPOS32, 0, pos);
}

void EffectPropertyPage::setUpEffectArea(const FrameSize& frame) {
    int32_t& left = current("Left");
    int32_t& top = current("Top");
    int32_t& right = current("Right");
    int32_t& bottom = current("Bottom");
    const int32_t w = frame.width, h = frame.height;
    if (left < 0) left = 0;
    if (left > w) left = w - 1;
    if (top < 0) top = 0;
    if (top > h) top = h - 1;
    if (frame.connected) {
        if (right <= left) right = left + 1;
        if (bottom <= top) bottom = top + 1;
    } else {
        if (right < left) right = left + 1;
        if (bottom < top) bottom = top + 1;
    }
    if (right > w) right = w;
    if (bottom > h) bottom = h;
    if (left >= right) left = right - 1;
    if (top >= bottom) top = bottom - 1;
    for (std::string_view edge : {"Left", "Top", "Right", "Bottom"}) put(edge);

    setSpinRange(kLeftSpin, 0, right - 1);
    setSpinRange(kTopSpin, 0, bottom - 1);
    setSpinRange(kRightSpin, frame.connected ? left + 1 : left, w);
    setSpinRange(kBottomSpin, frame.connected ? top + 1 : top, h);
    setSpinPos(kLeftSpin, left);
    setSpinPos(kTopSpin, top);
    setSpinPos(kRightSpin, right);
    setSpinPos(kBottomSpin, bottom);
}

// ---- enabling ----

bool EffectPropertyPage::conditionHolds(const Condition& c) const {
    const int32_t value = current_[field(c.setting)];
    switch (c.test) {
        case Condition::On:
            return value == kTrue;
        case Condition::Off:
            return value != kTrue;
        case Condition::Equals:
            return value == c.value;
    }
    return false;
}

void EffectPropertyPage::applyEnablingRule() {
    const bool on = current_[field("Enabled")] == kTrue;
    EnableWindow(GetDlgItem(m_hwnd, kAreaEnable), on);
    for (const EnableDef& e : table_.enables) {
        const bool enabled =
            on && std::all_of(e.when.begin(), e.when.end(),
                              [&](const Condition& c) { return conditionHolds(c); });
        EnableWindow(GetDlgItem(m_hwnd, e.id), enabled);
    }
    const bool area = on && current_[field("EffectAreaEnabled")] == kTrue;
    for (int id : kAreaEditControls) EnableWindow(GetDlgItem(m_hwnd, id), area);
}

// ---- the effect-area edits ----

int32_t EffectPropertyPage::readEdit(int id) const {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(m_hwnd, id, &translated, FALSE);
    // Every number past the signed range saturates, those beyond 32 bits too
    // (which GetDlgItemInt does not translate): a setting must not turn negative
    // or collapse to 0.
    if (translated) return static_cast<int32_t>(std::min<UINT>(value, INT32_MAX));
    char text[257] = {};
    GetDlgItemText(m_hwnd, id, text, sizeof text);
    const std::string_view digits = trimmedBlanks(text);
    // Digits alone that GetDlgItemInt refused are a number beyond 32 bits.
    const bool beyond32Bits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    return beyond32Bits ? INT32_MAX : 0;
}

void EffectPropertyPage::rewriteEdit(int id, const char* text) {
    GuardScope guard(editGuard_);
    SetDlgItemText(m_hwnd, id, text);
    SendDlgItemMessage(m_hwnd, id, EM_SETSEL, 0, -1);
    SendDlgItemMessage(m_hwnd, id, EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

void EffectPropertyPage::normaliseEdit(int id) {
    char text[257] = {};
    GetDlgItemText(m_hwnd, id, text, 257);
    // An initial decimal number: blanks, a sign, digits; none reads as 0.
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (value == 0) rewriteEdit(id, "0");
}

void EffectPropertyPage::leftOrTopEdit(bool left) {
    const int edit = left ? kLeftEdit : kTopEdit;
    const int farEdit = left ? kRightEdit : kBottomEdit;
    const int spin = left ? kLeftSpin : kTopSpin;
    int32_t& value = current(left ? "Left" : "Top");
    const int32_t typed = readEdit(edit), farEdge = readEdit(farEdit);
    if (typed < farEdge) {
        value = typed;
        setSpinPos(spin, typed);
        put(left ? "Left" : "Top");
        normaliseEdit(edit);
        return;
    }
    rewriteEdit(edit, std::to_string(value).c_str());
}

void EffectPropertyPage::rightOrBottomEdit(bool right) {
    const FrameSize frame = frameSize();
    const int32_t limit = right ? frame.width : frame.height;
    const int nearEdit = right ? kLeftEdit : kTopEdit;
    const int edit = right ? kRightEdit : kBottomEdit;
    const int nearSpin = right ? kLeftSpin : kTopSpin;
    const int spin = right ? kRightSpin : kBottomSpin;
    const std::string_view nearName = right ? "Left" : "Top";
    const std::string_view farName = right ? "Right" : "Bottom";
    const int32_t nearEdge = readEdit(nearEdit);
    int32_t typed = readEdit(edit);
    if (typed > nearEdge) {
        current(farName) = typed;
        setSpinRange(nearSpin, 0, typed - 1);
        setSpinRange(spin, 1, limit);
        setSpinPos(spin, typed);
        put(farName);
        normaliseEdit(edit);
        return;
    }
    GuardScope guard(editGuard_);
    if (typed < 1) {
        typed = 1;
        rewriteEdit(edit, "1");
    }
    current(nearName) = typed - 1;
    current(farName) = typed;
    setText(nearEdit, typed - 1);
    setSpinRange(nearSpin, 0, typed - 1);
    setSpinRange(spin, 1, limit);
    setSpinPos(nearSpin, current(nearName));
    put(farName);
    put(nearName);
}

// ---- messages ----

void EffectPropertyPage::updateHelpLine(HWND pointer) {
    if (pointer == lastPointer_) return;
    lastPointer_ = pointer;
    char text[512] = {};
    LoadString(g_hInst, static_cast<UINT>(GetDlgCtrlID(pointer)), text, sizeof text);
    SetDlgItemText(m_hwnd, kHelpLine, text);
}

bool EffectPropertyPage::handleCommand(int id, WORD code) {
    auto flip = [&](std::string_view property) {
        current(property) = toggled(current(property));
        applyEnablingRule();
        put(property);
        markDirty();
    };
    if (id == table_.enableCheck || id == kAreaEnable) {
        if (code == BN_CLICKED) flip(id == kAreaEnable ? "EffectAreaEnabled" : "Enabled");
        return true;
    }
    if (id == kLeftEdit || id == kTopEdit || id == kRightEdit || id == kBottomEdit) {
        if (code != EN_CHANGE || editGuard_) return true;
        if (id == kLeftEdit || id == kTopEdit)
            leftOrTopEdit(id == kLeftEdit);
        else
            rightOrBottomEdit(id == kRightEdit);
        markDirty();
        return true;
    }
    for (const CheckDef& c : table_.checks) {
        if (c.id != id) continue;
        if (code == BN_CLICKED) flip(c.setting);
        return true;
    }
    for (const RadioDef& r : table_.radios) {
        if (r.id != id) continue;
        if (code == BN_CLICKED) {
            current(r.setting) = r.value;
            put(r.setting);
            applyEnablingRule();
            markDirty();
        }
        return true;
    }
    return onCommand(id, code);
}

INT_PTR EffectPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    switch (message) {
        case WM_SETCURSOR:
            updateHelpLine(windowFromParam(wParam));
            return TRUE;
        case WM_HELP:
            showFilterHelp(filterName_);
            return TRUE;
        case WM_COMMAND:
            if (initialised_) handleCommand(LOWORD(wParam), HIWORD(wParam));
            break;
        case WM_HSCROLL: {
            if (!initialised_) break;
            const HWND slider = windowFromParam(lParam);
            for (const SliderDef& s : table_.sliders) {
                if (GetDlgItem(m_hwnd, s.id) != slider) continue;
                const auto pos = static_cast<int32_t>(SendMessage(slider, TBM_GETPOS, 0, 0));
                current(s.setting) = pos;
                setText(s.valueText, pos);
                put(s.setting);
                markDirty();
                return 0;
            }
            if (onSlider(slider)) {
                markDirty();
                return 0;
            }
            break;
        }
        case WM_CTLCOLORSTATIC: {
            const HWND control = windowFromParam(lParam);
            const HDC dc = reinterpret_cast<HDC>(wParam);
            if (control && control == GetDlgItem(hwnd, kHelpLine)) {
                SetTextColor(dc, RGB(0, 0, 230));
                SetBkMode(dc, TRANSPARENT);
                return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
            }
            if (const auto brush = onColorStatic(dc, control)) return *brush;
            break;
        }
        default:
            break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

// ---- page information and help ----

HRESULT EffectPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    const HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    if (SUCCEEDED(hr)) setPageHelpInfo(*info, filterName_);
    return hr;
}

HRESULT EffectPropertyPage::Help(LPCOLESTR) {
    openFilterHelp(filterName_);
    return S_OK;
}

}  // namespace zk::pages
