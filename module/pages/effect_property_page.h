#pragma once
// EffectPropertyPage: what the seven effect pages share. It connects to a
// filter through the filter's automation interface and IZKMCommon, keeps the
// saved settings (the restore point) and the current settings (what the
// controls show, put to the filter as they change), runs the effect-area group
// (111, 112, 103 ... 109) with its edit rules, the help line (113), F1 and the
// Help button, and the page's own sliders, check boxes and radio buttons from
// its page table. A derived page adds what its table cannot say.

#include <optional>
#include <string>
#include <vector>

#include "filters/automation/interfaces.h"
#include "module/pages/page_table.h"
#include "platform/dshow/property_page.h"

namespace zk::pages {

class EffectPropertyPage : public CBasePropertyPage {
  public:
    EffectPropertyPage(IUnknown* outer, const PageTable& table);
    ~EffectPropertyPage() override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT Help(LPCOLESTR helpDirectory) override;

    // What the page knows of its filter (for tests and frames).
    const std::string& filterName() const { return filterName_; }
    const std::vector<int32_t>& savedSettings() const { return saved_; }
    const std::vector<int32_t>& currentSettings() const { return current_; }
    const FilterDescriptor& descriptor() const { return descriptor_; }

  protected:
    // The frame size the effect area is fitted to: the connected input's, else
    // 1600 × 1600.
    struct FrameSize {
        int32_t width = 1600;
        int32_t height = 1600;
        bool connected = false;
    };
    FrameSize frameSize() const;

    int field(std::string_view property) const;  // the setting's index in the settings table
    int32_t& current(std::string_view property) { return current_[field(property)]; }
    // Puts the current value of the setting through the effect interface.
    void put(int fieldIndex);
    void put(std::string_view property) { put(field(property)); }
    // Reads the setting from the filter (0 when the get fails).
    int32_t read(int fieldIndex) const;
    void markDirty();
    void applyEnablingRule();
    // A slider's range, page size and position, and its value text.
    void setSlider(int id, int valueText, int32_t lo, int32_t hi, int32_t pageSize, int32_t pos);
    void setText(int id, int32_t value);

    // Hooks of a derived page. Set-up of the page's own controls at activation
    // (the table's sliders, check boxes and radio buttons by default).
    virtual void setUpOwnControls(const FrameSize& frame);
    // After the effect-area group is set up.
    virtual void afterEffectArea(const FrameSize& /*frame*/) {}
    // A command the table does not handle; true when the page acted on it.
    virtual bool onCommand(int /*id*/, WORD /*code*/) { return false; }
    // A horizontal scroll from a slider the table does not list; true when handled.
    virtual bool onSlider(HWND /*slider*/) { return false; }
    // WM_CTLCOLORSTATIC for a static other than the help line; a brush when handled.
    virtual std::optional<INT_PTR> onColorStatic(HDC /*dc*/, HWND /*control*/) { return {}; }

    const PageTable& table_;
    const FilterDescriptor& descriptor_;  // of the filter the table names
    const IID automation_;                // the filter's automation interface

  private:
    // Sets the flag while the page rewrites edits, restoring the previous value.
    class GuardScope;

    bool handleCommand(int id, WORD code);
    void setUpEffectArea(const FrameSize& frame);
    void leftOrTopEdit(bool left);
    void rightOrBottomEdit(bool right);
    int32_t readEdit(int id) const;
    void rewriteEdit(int id, const char* text);
    void normaliseEdit(int id);
    void setSpinRange(int id, int32_t lower, int32_t upper);
    void setSpinPos(int id, int32_t pos);
    void updateHelpLine(HWND pointer);
    void readAll(std::span<const std::string_view> order, std::vector<int32_t>& into);
    void putAll(std::span<const std::string_view> order, const std::vector<int32_t>& values);
    // Puts the saved settings back in the undo order, each pair of opposite
    // edges in the order that the clamp against the other edge leaves alone.
    void restoreSaved();
    // Whether the filter holds other values than the saved ones.
    bool differsFromSaved() const;
    bool conditionHolds(const Condition& c) const;

    ComPtr<IZKEffect> effect_;
    ComPtr<IZKMCommon> common_;
    std::vector<int32_t> saved_;
    std::vector<int32_t> current_;
    std::string filterName_;
    bool initialised_ = false;
    bool editGuard_ = false;
    HWND lastPointer_ = nullptr;
    HWND hookedFrame_ = nullptr;
};

}  // namespace zk::pages
