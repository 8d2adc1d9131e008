/*
 * Hosts an object's property pages in a frame window with OK, Cancel, Apply and Help buttons, and
 * lets a caller work them through simulated input. open() asks the object for its page classes,
 * gives each page a Site to call back through, and shows one page. Input methods send their event
 * through input_ and then call run(). A button click merely stores its id in pendingCommand_, and
 * run() carries it out once the input call has returned. close() takes pages, sites and window
 * down in a fixed order, and open_ tells whether they can still be used.
 */
#include "platform/dshow/property_frame.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/com/bstr.h"
#include "platform/com/task_memory.h"

using namespace zk::win;

namespace {

// The frame of each frame window. Kept apart from the window's own data, which
// pages hooking the frame may take over.
std::mutex g_framesMutex;
// The pointers do not own their frames: open() adds an entry and close() removes it. Callers hold
// g_framesMutex while they use the map.
std::unordered_map<HWND, PropertyFrame*>& frames() {
    static std::unordered_map<HWND, PropertyFrame*> m;
    return m;
}

constexpr int kMargin = 8;
constexpr int kTabHeight = 24;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

std::string takeTaskString(LPOLESTR s) {
    // Tested first because a string view cannot be built from a null pointer. Otherwise the string
    // is converted and then freed, so the caller must not touch it again.
    if (!s) return {};
    std::u16string_view v(s);
    std::string out = zk::com::utf8FromUtf16(v);
    CoTaskMemFree(s);
    return out;
}

}  // namespace

// The frame's side of one page: told when the page becomes dirty.
class PropertyFrame::Site final : public CUnknown, public IPropertyPageSite {
  public:
    // The index is the slot the page will get in pages_; open() passes it before the page is added
    // there.
    Site(PropertyFrame* frame, size_t index)
        : CUnknown("PropertyFrame site"), frame_(frame), index_(index) {}
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IPropertyPageSite)
            return GetInterface(static_cast<IPropertyPageSite*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT OnStatusChange(DWORD flags) override {
        // A page may hold its site longer than the frame exists. After detach() its calls end here
        // instead of reaching a frame that is gone.
        if (!frame_) return E_UNEXPECTED;
        // The bounds check covers a page that calls back from SetObjects during open(), when its
        // slot in pages_ does not exist yet.
        if ((flags & PROPPAGESTATUS_VALIDATE) && index_ < frame_->pages_.size() &&
            frame_->pages_[index_].page)
            frame_->pages_[index_].page->Apply();
        frame_->updateApply();
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override {
        if (!locale) return E_POINTER;
        *locale = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) override {
        if (container) *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    void detach() { frame_ = nullptr; }

  private:
    PropertyFrame* frame_;
    size_t index_;
};

HRESULT PropertyFrame::open(IUnknown* object, const PropertyPageFactory& createPage,
                            std::unique_ptr<PropertyFrame>& out, size_t initialPage,
                            std::string caption) {
    // Emptied first, so every failure leaves out null. A frame it held before is closed by its
    // destructor.
    out.reset();
    if (!object || !createPage) return E_POINTER;
    ComPtr<ISpecifyPropertyPages> list;
    HRESULT hr = object->QueryInterface(IID_ISpecifyPropertyPages, list.putVoid());
    if (FAILED(hr)) return hr;
    CAUUID ids{0, nullptr};
    hr = list->GetPages(&ids);
    if (FAILED(hr)) return hr;
    // The ids are copied so that the task-allocated array can be freed at once, ahead of the exits
    // below. A null array gives an empty list whatever its count says.
    std::vector<CLSID> clsids(ids.pElems, ids.pElems + (ids.pElems ? ids.cElems : 0));
    CoTaskMemFree(ids.pElems);

    std::unique_ptr<PropertyFrame> frame(new PropertyFrame());
    frame->window_ =
        createWindow(FrameProc, GetDesktopWindow(), caption,
                     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, RECT{0, 0, 0, 0});
    {
        std::lock_guard lock(g_framesMutex);
        frames()[frame->window_] = frame.get();
    }
    frame->input_ = UserInput(frame->window_);

    for (const CLSID& clsid : clsids) {
        ComPtr<IPropertyPage> page;
        if (FAILED(createPage(clsid, page.put())) || !page) {
            // One page that cannot be created does not stop the others. Page indexes count the
            // kept pages only: if the first of three ids is skipped, index 0 is the second id.
            frame->skipped_.push_back(clsid);
            continue;
        }
        auto* site = new Site(frame.get(), frame->pages_.size());
        ComPtr<IPropertyPageSite> siteRef(static_cast<IPropertyPageSite*>(site));
        page->SetPageSite(siteRef.get());
        IUnknown* objects[] = {object};
        if (FAILED(page->SetObjects(1, objects))) {
            // The page may have kept the object or the site before it failed, so both are taken
            // back. The site is detached as well, in case the page still holds it.
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            site->detach();
            frame->skipped_.push_back(clsid);
            continue;
        }
        Page entry;
        entry.clsid = clsid;
        entry.page = page;
        PROPPAGEINFO info{};
        if (SUCCEEDED(page->GetPageInfo(&info))) {
            entry.title = takeTaskString(info.pszTitle);
            // The text is not used; the call is made to free the string.
            takeTaskString(info.pszDocString);
            entry.helpFile = takeTaskString(info.pszHelpFile);
            entry.size = info.size;
        }
        frame->pages_.push_back(std::move(entry));
        frame->sites_.push_back(siteRef);
    }
    if (frame->pages_.empty()) {
        // close() does nothing on a frame that is not marked open, so the mark is set just to have
        // the window destroyed and its map entry removed.
        frame->open_ = true;
        frame->close();
        return E_FAIL;
    }

    // The frame: tabs on top, the largest page below them, the buttons under it.
    for (const Page& p : frame->pages_) {
        frame->pageArea_.cx = std::max(frame->pageArea_.cx, p.size.cx);
        frame->pageArea_.cy = std::max(frame->pageArea_.cy, p.size.cy);
    }
    // Four buttons and three gaps need 4 * 75 + 3 * 8 = 324, so with both margins the frame is at
    // least 340 wide. For a page area 200 high the buttons start at 8 + 24 + 200 + 8 = 240.
    const int width =
        std::max<int>(frame->pageArea_.cx, 4 * kButtonWidth + 3 * kMargin) + 2 * kMargin;
    const int buttonsTop = kMargin + kTabHeight + frame->pageArea_.cy + kMargin;
    MoveWindow(frame->window_, 0, 0, width, buttonsTop + kButtonHeight + kMargin, FALSE);
    struct ButtonSpec {
        int id;
        const char* text;
        DWORD style;
    };
    const ButtonSpec buttons[] = {
        {kOkId, "OK", BS_DEFPUSHBUTTON},
        {kCancelId, "Cancel", BS_PUSHBUTTON},
        {kApplyId, "&Apply", BS_PUSHBUTTON | WS_DISABLED},
        {kHelpId, "&Help", BS_PUSHBUTTON | WS_DISABLED},
    };
    // The row is aligned to the right: in a frame 340 wide it starts at 340 - 8 - 300 - 24 = 8,
    // and in one 416 wide at 84.
    int x = width - kMargin - 4 * kButtonWidth - 3 * kMargin;
    for (const ButtonSpec& b : buttons) {
        CreateWindowEx(0, WindowClass::Button, b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style,
                       x, buttonsTop, kButtonWidth, kButtonHeight, frame->window_, b.id, nullptr);
        x += kButtonWidth + kMargin;
    }
    // showPage() refuses a frame that is not open and looks up Help and Apply by id, so the mark
    // and the buttons must both be there first.
    frame->open_ = true;
    hr = frame->showPage(initialPage < frame->pages_.size() ? initialPage : 0);
    if (FAILED(hr)) {
        frame->close();
        return hr;
    }
    out = std::move(frame);
    return S_OK;
}

PropertyFrame::~PropertyFrame() {
    // Harmless after an earlier close(), which has cleared open_.
    close();
}

LRESULT PropertyFrame::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        PropertyFrame* frame = nullptr;
        {
            std::lock_guard lock(g_framesMutex);
            const auto it = frames().find(hwnd);
            if (it != frames().end()) frame = it->second;
        }
        const int id = LOWORD(wParam);
        // The sender must be the frame's own child with that id, so another window that reports
        // the same number is passed to the default procedure.
        if (frame && (id == kOkId || id == kCancelId || id == kApplyId || id == kHelpId) &&
            windowFromParam(lParam) == GetDlgItem(hwnd, id)) {
            // Carrying out OK or Cancel here would destroy the window inside its own procedure, so
            // the id is kept for run(). A second click before that replaces the first.
            frame->pendingCommand_ = id;
            return 0;
        }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

RECT PropertyFrame::pageRect() const {
    return RECT{kMargin, kMargin + kTabHeight, kMargin + pageArea_.cx,
                kMargin + kTabHeight + pageArea_.cy};
}

HRESULT PropertyFrame::showPage(size_t index) {
    if (!open_ || index >= pages_.size()) return E_INVALIDARG;
    if (pageDialog_) {
        pages_[active_].page->Deactivate();
        pageDialog_ = nullptr;
    }
    active_ = index;
    // Activate() does not hand back the window it creates, so the page's dialog is found by
    // comparing the frame's children before and after. The search comes before the failure check,
    // so close() can still deactivate a page whose dialog appeared although Activate() failed.
    const std::vector<HWND> before = window_->children;
    const RECT r = pageRect();
    const HRESULT hr = pages_[index].page->Activate(window_, &r, TRUE);
    for (HWND c : window_->children)
        if (c->type == WindowType::Dialog &&
            std::find(before.begin(), before.end(), c) == before.end())
            pageDialog_ = c;
    if (FAILED(hr)) return hr;
    pages_[index].page->Show(SW_SHOW);
    EnableWindow(GetDlgItem(window_, kHelpId), !pages_[index].helpFile.empty());
    updateApply();
    return S_OK;
}

bool PropertyFrame::anyPageDirty() const {
    // A page without changes answers S_FALSE, which also counts as success, so the result is
    // compared with S_OK itself.
    for (const Page& p : pages_)
        if (p.page && p.page->IsPageDirty() == S_OK) return true;
    return false;
}

bool PropertyFrame::applyEnabled() const {
    return open_ && IsWindowEnabled(GetDlgItem(window_, kApplyId));
}

void PropertyFrame::updateApply() {
    // Pages can report a change while open() is still building the frame or close() is taking it
    // down. open_ is false during page setup and teardown, and the call then leaves the buttons
    // alone.
    if (!open_ || !IsWindow(window_)) return;
    EnableWindow(GetDlgItem(window_, kApplyId), anyPageDirty());
}

HRESULT PropertyFrame::applyAll() {
    applyResults_.clear();
    HRESULT first = S_OK;
    // A failing page does not hold back the later ones. Results of S_OK, E_FAIL, S_OK are all
    // recorded in page order, and E_FAIL, the first failure, is returned.
    for (Page& p : pages_) {
        const HRESULT hr = p.page ? p.page->Apply() : E_UNEXPECTED;
        applyResults_.push_back(hr);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    updateApply();
    return first;
}

void PropertyFrame::close() {
    if (!open_) return;
    // Cleared before the pages are called, so a nested close() returns at once and updateApply()
    // ignores status changes made during the teardown.
    open_ = false;
    if (pageDialog_ && active_ < pages_.size() && pages_[active_].page)
        pages_[active_].page->Deactivate();
    pageDialog_ = nullptr;
    for (Page& p : pages_) {
        if (!p.page) continue;
        p.page->SetObjects(0, nullptr);
        p.page->SetPageSite(nullptr);
    }
    // open() fills sites_ with Site objects only, so the cast holds. Sites are detached before the
    // pages are released, because a page with other holders could live on and call back.
    for (ComPtr<IPropertyPageSite>& s : sites_) static_cast<Site*>(s.get())->detach();
    sites_.clear();
    // The entries stay in pages_ with null page pointers, which is why loops over pages_ test the
    // pointer.
    for (Page& p : pages_) p.page.reset();
    {
        std::lock_guard lock(g_framesMutex);
        // Erased while window_ still holds the key and before DestroyWindow, so messages sent
        // during destruction find no frame in FrameProc.
        frames().erase(window_);
    }
    DestroyWindow(window_);
    window_ = nullptr;
    input_ = UserInput(nullptr);
}

void PropertyFrame::run() {
    while (pendingCommand_ && open_) {
        const int command = *pendingCommand_;
        // Taken out before it is carried out, so a command stored meanwhile survives for the next
        // pass.
        pendingCommand_.reset();
        switch (command) {
            case kOkId:
                // The frame stays open when a page fails to apply, and applyResults_ then holds
                // the code of each page.
                if (SUCCEEDED(applyAll())) close();
                break;
            case kCancelId:
                close();
                break;
            case kApplyId:
                applyAll();
                break;
            case kHelpId:
                if (pages_[active_].page) pages_[active_].page->Help(u"");
                break;
            default:
                break;
        }
    }
    // The loop also ends when the frame closes, and a command still stored then must not linger.
    pendingCommand_.reset();
}

InputRefusal PropertyFrame::afterInput(InputRefusal refusal) {
    // Commands run even after refused input, and the returned value speaks only for the input.
    // clickOk() can thus return None while the frame stays open because a page failed to apply.
    run();
    return refusal;
}

InputRefusal PropertyFrame::clickFrameButton(int id) {
    // After close() window_ is null, so there is no button to look up.
    if (!open_) return InputRefusal::NoWindow;
    return afterInput(input_.click(GetDlgItem(window_, id)));
}
InputRefusal PropertyFrame::clickApply() {
    return clickFrameButton(kApplyId);
}
InputRefusal PropertyFrame::clickOk() {
    return clickFrameButton(kOkId);
}
InputRefusal PropertyFrame::clickCancel() {
    return clickFrameButton(kCancelId);
}
InputRefusal PropertyFrame::clickHelp() {
    return clickFrameButton(kHelpId);
}

HWND PropertyFrame::control(int id) const {
    // Ids are looked up in the shown page's dialog, not in the frame, so a page control may share
    // a number with a frame button.
    return pageDialog_ ? GetDlgItem(pageDialog_, id) : nullptr;
}

HWND PropertyFrame::target(int id) const {
    // Id 0 stands for the page dialog itself, which lets hover, press and release aim at the page
    // rather than at one of its controls.
    return id == 0 ? pageDialog_ : control(id);
}

InputRefusal PropertyFrame::click(int id) {
    return afterInput(input_.click(control(id)));
}
InputRefusal PropertyFrame::type(int id, std::string_view text) {
    return afterInput(input_.type(control(id), text));
}
InputRefusal PropertyFrame::slide(int id, int pos) {
    return afterInput(input_.slide(control(id), pos));
}
InputRefusal PropertyFrame::spin(int id, bool up) {
    return afterInput(input_.spin(control(id), up));
}
InputRefusal PropertyFrame::hover(int id) {
    return afterInput(input_.hover(target(id)));
}
InputRefusal PropertyFrame::press(int id) {
    // press() takes no target of its own, so hover aims first. If the hover is refused nothing is
    // pressed, and the caller gets that refusal; release() follows the same pattern.
    const InputRefusal r = input_.hover(target(id));
    if (r == InputRefusal::None) input_.press();
    return afterInput(r);
}
InputRefusal PropertyFrame::release(int id) {
    const InputRefusal r = input_.hover(target(id));
    if (r == InputRefusal::None) input_.release();
    return afterInput(r);
}
void PropertyFrame::key(UINT virtualKey) {
    input_.key(virtualKey);
    // There is no refusal to return here, but a button command raised by the key must still be
    // carried out before the caller goes on.
    run();
}

DialogSnapshot PropertyFrame::snapshot() const {
    return snapshotDialog(pageDialog_);
}
