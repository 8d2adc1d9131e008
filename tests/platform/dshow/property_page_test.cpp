// The property-page base and the property frame: the hooks and their order,
// the dirty flag with the page site, and the frame's Apply, OK and Cancel.

#include "platform/dshow/property_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/task_memory.h"
#include "platform/dshow/property_frame.h"
#include "platform/win/recording_desktop.h"
#include "platform/win/resource_module.h"

namespace {

using namespace zk::win;
using namespace zk::win::rc;

// A page that logs its hooks is driven in two ways: directly through IPropertyPage, and inside a
// PropertyFrame that builds its pages through a factory. The frame asks the object for its page
// classes, has the factory create each one, connects them all and gives a dialog to the page being
// shown. Pages append to one shared log, so its order across pages can be compared as a whole.
// Tests clear the log once setup is done, and a count of living pages shows whether the last
// reference was released.
constexpr CLSID kFirstPage = zk::com::guid("0E6C1E53-0001-4B7E-9D0A-000000000001");
constexpr CLSID kSecondPage = zk::com::guid("0E6C1E53-0001-4B7E-9D0A-000000000002");
constexpr CLSID kUnknownPage = zk::com::guid("0E6C1E53-0001-4B7E-9D0A-0000000000FF");

// Both dialogs use the same controls, so control 10 is the check box that makes a page dirty
// whichever page is showing.
constexpr ControlTemplate kControls[] = {
    autoCheckBox("&Enable", 10, {9, 14, 38, 10}),
    editText(11, {33, 50, 30, 12}, ES_NUMBER),
};
constexpr DialogTemplate kPageDialog =
    dialog(200, "", DS_CONTROL | WS_CHILD, "MS Shell Dlg", 8, 100, 80, kControls);
constexpr DialogTemplate kOtherDialog =
    dialog(210, "", DS_CONTROL | WS_CHILD, "MS Shell Dlg", 8, 120, 40, kControls);
// Each title has the number after its dialog's, 201 for dialog 200 and 211 for dialog 210; the
// pages are constructed with these pairs.
constexpr StringEntry kStrings[] = {{201, "First Settings"}, {211, "Second"}};

// What the pages did, in order, across pages: "first: OnConnect" and so on.
std::vector<std::string> g_log;

// Each hook logs its name and returns a result the test can choose or a plain S_OK. The base class
// decides when a hook runs, so the log shows the base's behaviour and not the page's.
class TestPage : public CBasePropertyPage {
  public:
    // The counter belongs to the test and must outlive the page, whose destructor writes to it.
    TestPage(std::string name, int dialogId, int titleId, int* alive)
        : CBasePropertyPage(nullptr, nullptr, dialogId, titleId),
          name_(std::move(name)),
          alive_(alive) {
        ++*alive_;
    }
    ~TestPage() override { --*alive_; }

    HRESULT OnConnect(IUnknown*) override { return note("OnConnect", connectResult); }
    HRESULT OnDisconnect() override {
        // The dirty flag goes into the entry because it tells Cancel from OK: a cancelled page is
        // disconnected with its change still pending, an applied one is not.
        return note(m_bDirty ? "OnDisconnect dirty" : "OnDisconnect", S_OK);
    }
    HRESULT OnActivate() override {
        // Shows whether the base has set m_Dlg before it calls the hook.
        return note(m_Dlg ? "OnActivate" : "OnActivate no dialog", S_OK);
    }
    HRESULT OnDeactivate() override { return note("OnDeactivate", S_OK); }
    HRESULT OnApplyChanges() override { return note("OnApplyChanges", applyResult); }
    INT_PTR OnReceiveMessage(HWND h, UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_INITDIALOG) note("WM_INITDIALOG", S_OK);
        if (m == WM_SHOWWINDOW) note(w ? "WM_SHOWWINDOW show" : "WM_SHOWWINDOW hide", S_OK);
        if (m == WM_DESTROY) note("WM_DESTROY", S_OK);
        // A click on the check box stands for any change the user makes: it sets the flag and
        // tells the site, through which the frame learns to enable Apply.
        if (m == WM_COMMAND && LOWORD(w) == 10 && HIWORD(w) == BN_CLICKED) {
            m_bDirty = TRUE;
            // A page used without a frame has no site, so the pointer is tested first.
            if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
            return TRUE;
        }
        // Everything except the handled click goes on to the base, the logged messages included.
        return CBasePropertyPage::OnReceiveMessage(h, m, w, l);
    }
    HWND dialogWindow() const { return m_hwnd; }
    bool hasSite() const { return m_pPageSite != nullptr; }

    // Public so that a test can make a hook fail after the page has been created.
    HRESULT connectResult = S_OK;
    HRESULT applyResult = S_OK;

  private:
    // Returns the result it was given, so that a hook can log and answer in one statement.
    HRESULT note(const char* what, HRESULT hr) {
        g_log.push_back(name_ + ": " + what);
        return hr;
    }
    std::string name_;
    int* alive_;
};

// An object that lists its pages.
class PagedObject : public CUnknown, public ISpecifyPropertyPages {
  public:
    explicit PagedObject(std::vector<CLSID> pages) : CUnknown("object"), pages_(std::move(pages)) {}
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ISpecifyPropertyPages)
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    // The array is allocated as task memory because the caller of GetPages frees it, by the rule
    // for CAUUID.
    HRESULT GetPages(CAUUID* p) override {
        p->cElems = static_cast<ULONG>(pages_.size());
        p->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * pages_.size()));
        std::copy(pages_.begin(), pages_.end(), p->pElems);
        return S_OK;
    }

  private:
    std::vector<CLSID> pages_;
};

// Holds what a page needs around it: a resource module for its dialog and title, a desktop for its
// windows, and an object to edit. The members' order matters, as they are built from top to bottom
// and destroyed in reverse; scoped_ is built from desktop_ and so has to follow it.
class PropertyPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log.clear();
        previousInstance_ = g_hInst;
        // g_hInst is global to the process, so the old value is kept and TearDown puts it back for
        // the tests that follow.
        g_hInst = &module_;
        // The unknown class stands between the two real ones, so a frame that gave up at the first
        // failure would lose the second page.
        object_ = ComPtr<PagedObject>(new PagedObject({kFirstPage, kUnknownPage, kSecondPage}));
    }
    void TearDown() override { g_hInst = previousInstance_; }

    // The function returned captures this, so it must not be used after the fixture is gone.
    PropertyPageFactory factory() {
        return [this](REFCLSID clsid, IPropertyPage** out) -> HRESULT {
            TestPage* page = nullptr;
            if (clsid == kFirstPage)
                page = new TestPage("first", 200, 201, &alive_);
            else if (clsid == kSecondPage)
                page = new TestPage("second", 210, 211, &alive_);
            else
                return REGDB_E_CLASSNOTREG;
            // A plain pointer that holds no reference. It lets a test reach the page behind the
            // interface, but it dangles once the frame has released the page.
            pages_.push_back(page);
            return page->NonDelegatingQueryInterface(IID_IPropertyPage,
                                                     reinterpret_cast<void**>(out));
        };
    }
    IUnknown* object() { return static_cast<ISpecifyPropertyPages*>(object_.get()); }

    static constexpr const DialogTemplate* kDialogs[] = {&kPageDialog, &kOtherDialog};
    static constexpr StringTable kTables[] = {kStrings};
    ResourceModule module_{"/opt/test/module.so", kDialogs, kTables};
    HINSTANCE previousInstance_ = nullptr;
    RecordingDesktop desktop_;
    ScopedDesktop scoped_{desktop_};
    ComPtr<PagedObject> object_;
    std::vector<TestPage*> pages_;
    int alive_ = 0;
};

TEST_F(PropertyPageTest, HooksRunInThePlatformsOrder) {
    auto* page = new TestPage("first", 200, 201, &alive_);
    ComPtr<IPropertyPage> p(page);
    const RECT r{0, 0, 150, 130};
    HWND parent =
        createWindow(DefWindowProc, GetDesktopWindow(), "frame", WS_VISIBLE, RECT{0, 0, 400, 300});

    EXPECT_EQ(p->Activate(parent, &r, TRUE), E_UNEXPECTED);  // no object yet
    // A page edits a single object, so a count of two is refused even though both pointers are
    // good.
    IUnknown* objects[] = {object(), object()};
    EXPECT_EQ(p->SetObjects(2, objects), E_UNEXPECTED);
    IUnknown* none[] = {nullptr};
    EXPECT_EQ(p->SetObjects(1, none), E_POINTER);
    // The first call that is accepted. The refused ones before it leave no trace in the log, which
    // begins with one OnConnect.
    EXPECT_EQ(p->SetObjects(1, objects), S_OK);
    EXPECT_EQ(p->Activate(parent, nullptr, TRUE), E_POINTER);
    EXPECT_EQ(p->Activate(parent, &r, TRUE), S_OK);
    EXPECT_EQ(p->Activate(parent, &r, TRUE), E_UNEXPECTED);  // already active
    HWND dialog = page->dialogWindow();
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetParent(dialog), parent);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(dialog->rect.right - dialog->rect.left, 150);
    EXPECT_EQ(p->Deactivate(), S_OK);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(p->Deactivate(), E_UNEXPECTED);
    // A count of zero takes the object away, and this is what runs OnDisconnect.
    EXPECT_EQ(p->SetObjects(0, nullptr), S_OK);
    // OnActivate runs after the dialog exists but before it is shown, so a page can fill its
    // controls unseen. OnDeactivate runs before WM_DESTROY, while the controls can still be read.
    EXPECT_EQ(g_log, (std::vector<std::string>{"first: OnConnect", "first: WM_INITDIALOG",
                                               "first: OnActivate", "first: WM_SHOWWINDOW show",
                                               "first: OnDeactivate", "first: WM_DESTROY",
                                               "first: OnDisconnect"}));
    DestroyWindow(parent);
    // Drops the last reference, so the count must reach zero at once.
    p.reset();
    EXPECT_EQ(alive_, 0);
}

TEST_F(PropertyPageTest, ApplyRunsOnlyWhenDirtyAndClearsDirtyOnSuccess) {
    auto* page = new TestPage("first", 200, 201, &alive_);
    ComPtr<IPropertyPage> p(page);
    IUnknown* objects[] = {object()};
    EXPECT_EQ(p->Apply(), E_UNEXPECTED);  // no object
    p->SetObjects(1, objects);
    EXPECT_EQ(p->Apply(), E_UNEXPECTED);  // no site
    // A site from a frame is what Apply needs; a frame gives one.
    std::unique_ptr<PropertyFrame> frame;
    ASSERT_EQ(PropertyFrame::open(object(), factory(), frame), S_OK);
    // The factory records the pages it makes, so index 0 is the frame's first page and not the one
    // created directly above.
    TestPage* first = pages_[0];
    // Opening the frame has logged connects and an activation; the checks below are about Apply
    // alone.
    g_log.clear();
    EXPECT_EQ(frame->pages()[0].page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(frame->pages()[0].page->Apply(), S_OK);
    EXPECT_TRUE(g_log.empty());  // clean: OnApplyChanges not called

    first->applyResult = E_FAIL;
    frame->click(10);
    EXPECT_EQ(frame->pages()[0].page->IsPageDirty(), S_OK);
    // The hook's own failure code is returned, and the flag stays set so that a later Apply tries
    // again.
    EXPECT_EQ(frame->pages()[0].page->Apply(), E_FAIL);
    EXPECT_EQ(frame->pages()[0].page->IsPageDirty(), S_OK);  // still dirty after a failure
    first->applyResult = S_OK;
    EXPECT_EQ(frame->pages()[0].page->Apply(), S_OK);
    EXPECT_EQ(frame->pages()[0].page->IsPageDirty(), S_FALSE);
    // Two entries for three calls to Apply: the clean one ran no hook, the failed and the
    // successful one did.
    EXPECT_EQ(g_log, (std::vector<std::string>{"first: OnApplyChanges", "first: OnApplyChanges"}));
    // This page was never part of the frame, so its object has to be taken away here.
    p->SetObjects(0, nullptr);
}

TEST_F(PropertyPageTest, PageInfoComesFromTheTitleStringAndTheTemplate) {
    ComPtr<IPropertyPage> p(new TestPage("first", 200, 201, &alive_));
    EXPECT_EQ(p->GetPageInfo(nullptr), E_POINTER);
    PROPPAGEINFO info{};
    ASSERT_EQ(p->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
    EXPECT_EQ(std::u16string_view(info.pszTitle), u"First Settings");
    EXPECT_EQ(info.size.cx, 150);  // 100 dialog units at 6 / 4
    EXPECT_EQ(info.size.cy, 130);  // 80 at 13 / 8
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.pszHelpFile, nullptr);
    EXPECT_EQ(info.dwHelpContext, 0u);
    // The title is task memory that the caller of GetPageInfo has to free.
    CoTaskMemFree(info.pszTitle);
}

TEST_F(PropertyPageTest, FrameConnectsEveryListedPageAndShowsTheFirst) {
    std::unique_ptr<PropertyFrame> frame;
    ASSERT_EQ(PropertyFrame::open(object(), factory(), frame), S_OK);
    ASSERT_EQ(frame->pages().size(), 2u);
    // A page whose class cannot be created is left out and remembered, so the second page has
    // index 1 although it was third in the object's list.
    EXPECT_EQ(frame->skippedPages(), std::vector<CLSID>{kUnknownPage});
    EXPECT_EQ(frame->pages()[0].title, "First Settings");
    EXPECT_EQ(frame->pages()[1].title, "Second");
    EXPECT_TRUE(pages_[0]->hasSite());
    EXPECT_TRUE(pages_[1]->hasSite());
    // All pages are connected before the first one gets its dialog. The second has no window yet.
    EXPECT_EQ(g_log, (std::vector<std::string>{"first: OnConnect", "second: OnConnect",
                                               "first: WM_INITDIALOG", "first: OnActivate",
                                               "first: WM_SHOWWINDOW show"}));
    EXPECT_EQ(frame->pageDialog(), pages_[0]->dialogWindow());
    EXPECT_FALSE(frame->applyEnabled());

    g_log.clear();
    ASSERT_EQ(frame->showPage(1), S_OK);
    // The old dialog is gone before the new one is created, and there is no OnDisconnect: a page
    // that is switched away from keeps its object.
    EXPECT_EQ(g_log, (std::vector<std::string>{"first: OnDeactivate", "first: WM_DESTROY",
                                               "second: WM_INITDIALOG", "second: OnActivate",
                                               "second: WM_SHOWWINDOW show"}));
    EXPECT_EQ(frame->snapshot().id, 210);
}

TEST_F(PropertyPageTest, ApplyIsEnabledWhileAPageIsDirty) {
    std::unique_ptr<PropertyFrame> frame;
    ASSERT_EQ(PropertyFrame::open(object(), factory(), frame), S_OK);
    EXPECT_EQ(frame->clickApply(), InputRefusal::Disabled);
    frame->click(10);
    EXPECT_TRUE(frame->applyEnabled());
    g_log.clear();
    // Apply leaves the frame open and the page active, so the hook is the single entry in the log.
    EXPECT_EQ(frame->clickApply(), InputRefusal::None);
    EXPECT_EQ(g_log, std::vector<std::string>{"first: OnApplyChanges"});
    EXPECT_FALSE(frame->applyEnabled());
    EXPECT_TRUE(frame->isOpen());
}

TEST_F(PropertyPageTest, CancelAndOkCloseTheFrame) {
    struct Case {
        const char* name;
        bool ok;
        HRESULT applyResult;
        std::vector<std::string> log;
        bool open;
    };
    // Cancel skips OnApplyChanges and so disconnects a page that is still dirty. OK applies first
    // and closes if that succeeds; with E_FAIL nothing is deactivated and the frame stays open.
    // The second page was not shown, so it has no entry but its disconnect.
    const Case cases[] = {
        {"cancel",
         false,
         S_OK,
         {"first: OnDeactivate", "first: WM_DESTROY", "first: OnDisconnect dirty",
          "second: OnDisconnect"},
         false},
        {"ok",
         true,
         S_OK,
         {"first: OnApplyChanges", "first: OnDeactivate", "first: WM_DESTROY",
          "first: OnDisconnect", "second: OnDisconnect"},
         false},
        {"ok with a failing apply", true, E_FAIL, {"first: OnApplyChanges"}, true},
    };
    for (const Case& c : cases) {
        // The pointers left from the previous case refer to destroyed pages; without this, index 0
        // would be one of them.
        pages_.clear();
        std::unique_ptr<PropertyFrame> frame;
        ASSERT_EQ(PropertyFrame::open(object(), factory(), frame), S_OK);
        pages_[0]->applyResult = c.applyResult;
        frame->click(10);
        g_log.clear();
        if (c.ok)
            frame->clickOk();
        else
            frame->clickCancel();
        EXPECT_EQ(g_log, c.log) << c.name;
        EXPECT_EQ(frame->isOpen(), c.open) << c.name;
        if (!c.open) {
            EXPECT_EQ(alive_, 0) << c.name << ": pages released";
            EXPECT_FALSE(IsWindow(frame->window()));
        }
        // Destroying the frame releases its pages even when it is still open, as it is in the
        // third case.
        frame.reset();
        EXPECT_EQ(alive_, 0) << c.name;
    }
}

TEST_F(PropertyPageTest, FrameWorksWhenAPageHooksItsWindow) {
    // A page may replace the frame's window procedure and user data (its F1 hook)
    // and put them back; the frame's buttons keep working meanwhile.
    std::unique_ptr<PropertyFrame> frame;
    ASSERT_EQ(PropertyFrame::open(object(), factory(), frame), S_OK);
    HWND window = frame->window();
    // The hook is a lambda without captures, as it must be to convert to a plain function pointer,
    // so what it uses has to be static.
    static WNDPROC previous = nullptr;
    static int helps = 0;
    // Statics keep their values when the test is repeated in the same process, so the count starts
    // afresh here.
    helps = 0;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        window, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_HELP) {
                ++helps;
                return TRUE;
            }
            // Messages other than help go to the procedure that was replaced; without this the
            // frame's buttons would stop working.
            return CallWindowProc(previous, h, m, w, l);
        })));
    // Overwrites the window's user data, so a frame that kept its own pointer there would fail in
    // the clicks below.
    const LONG_PTR data = SetWindowLongPtr(window, GWLP_USERDATA, 0x4D4C454E);
    // The help message starts at the control with the focus and goes up to its parent, the hooked
    // window.
    frame->input().focus(GetDlgItem(window, PropertyFrame::kOkId));
    frame->key(VK_F1);
    EXPECT_EQ(helps, 1);
    frame->click(10);
    EXPECT_EQ(frame->clickApply(), InputRefusal::None);
    EXPECT_FALSE(frame->applyEnabled());
    // Put back before the frame is closed, so that the window is destroyed under its own
    // procedure.
    SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    SetWindowLongPtr(window, GWLP_USERDATA, data);
    frame->clickCancel();
    EXPECT_FALSE(frame->isOpen());
}

TEST_F(PropertyPageTest, FrameFailsWithoutPages) {
    std::unique_ptr<PropertyFrame> frame;
    // Here every listed class is unknown to the factory. One skipped page is tolerated, but a
    // frame with none left is not opened.
    ComPtr<PagedObject> empty(new PagedObject({kUnknownPage}));
    EXPECT_EQ(
        PropertyFrame::open(static_cast<ISpecifyPropertyPages*>(empty.get()), factory(), frame),
        E_FAIL);
    EXPECT_EQ(frame, nullptr);
    // Has no interface that lists pages, so the query fails before the factory is of any use.
    struct Plain : CUnknown {
        Plain() : CUnknown("plain") {}
    };
    ComPtr<IUnknown> plain((new Plain)->NonDelegatingUnknown());
    EXPECT_EQ(PropertyFrame::open(plain.get(), factory(), frame), E_NOINTERFACE);
}

}  // namespace
