#pragma once
// The automation side of a filter object: its effect interface, IZKMCommon,
// IFilterDisplayName and the property-page list, all living inside the filter
// and handing their IUnknown calls to the filter's owner. The filter answers
// QueryInterface with query() first, then with its own interfaces.

#include "filters/automation/common_dispatch.h"
#include "filters/automation/effect_dispatch.h"
#include "filters/automation/filter_class.h"
#include "filters/automation/owned_interface.h"
#include "platform/com/property_pages.h"
#include "resources/identifiers.h"

namespace zk {

class FilterAutomation {
  public:
    // The interfaces of a filter of `filterClass`.
    FilterAutomation(IUnknown* owner, Effect& effect, FilterHost& host,
                     const FilterClass& filterClass);
    // The same with the identifiers, the type library and the extra methods given.
    FilterAutomation(IUnknown* owner, Effect& effect, FilterHost& host,
                     const res::FilterClassIds& ids, TypeLibLoader loader,
                     EffectMethods methods = {});
    FilterAutomation(const FilterAutomation&) = delete;
    FilterAutomation& operator=(const FilterAutomation&) = delete;

    // IFilterDisplayName, the effect interface (its own identifier and
    // IID_IDispatch), IZKMCommon and IZKMCommon1, ISpecifyPropertyPages;
    // E_NOINTERFACE for anything else.
    HRESULT query(REFIID riid, void** ppv);

    // The settings stores behind LoadSettings ... WriteToMemory.
    void setStores(SettingsStores* stores) { common_.setStores(stores); }

    const res::FilterClassIds& ids() const { return ids_; }
    IZKEffect& effectInterface() { return effect_; }
    IZKMCommon& common() { return common_; }

  private:
    class DisplayName final : public OwnedInterface<IFilterDisplayName> {
      public:
        DisplayName(IUnknown* owner, std::string_view name) : OwnedInterface(owner), name_(name) {}
        HRESULT GetDisplayName(BSTR* pName) override;

      private:
        std::string_view name_;
    };

    class Pages final : public OwnedInterface<ISpecifyPropertyPages> {
      public:
        Pages(IUnknown* owner, const res::FilterClassIds& ids) : OwnedInterface(owner), ids_(ids) {}
        // The filter's property page, then its About page.
        HRESULT GetPages(CAUUID* pPages) override;

      private:
        const res::FilterClassIds& ids_;
    };

    const res::FilterClassIds& ids_;
    DisplayName name_;
    Pages pages_;
    EffectDispatch effect_;
    CommonDispatch common_;
};

}  // namespace zk
