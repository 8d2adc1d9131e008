#pragma once
// The filter mapper (CLSID_FilterMapper2, IFilterMapper2): filters registered in
// categories, kept in the registry in the platform's layout,
//
//   <classes>\CLSID\{ActiveMovieCategories}\Instance\{category}
//       "FriendlyName", "CLSID", "Merit" (dword)       a category
//   <classes>\CLSID\{category}\Instance\<instance name>
//       "FriendlyName", "CLSID", "FilterData" (binary)  a filter in a category
//
// (<classes>: see platform/com/class_registry.h; written where registrations
// go, read from the user's classes first, then the machine's), with a way to
// list a category's filters as the system device enumerator does. The filter
// mapper is one of the classes the platform provides itself.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_FilterMapper2 = zk::com::guid("CDA42200-BD88-11D0-BD4E-00A0C911CE86");
inline constexpr IID IID_IFilterMapper2 = zk::com::guid("B79BB0B0-33C1-11D1-ABE1-00A0C905F375");
inline constexpr IID IID_IMoniker = zk::com::guid("0000000F-0000-0000-C000-000000000046");
// The standard filter category ("DirectShow Filters") and the category of categories.
inline constexpr CLSID CLSID_LegacyAmFilterCategory =
    zk::com::guid("083863F1-70DE-11D0-BD40-00A0C911CE86");
inline constexpr CLSID CLSID_ActiveMovieCategories =
    zk::com::guid("DA4E3DA0-D07D-11D0-BD50-00A0C911CE86");

inline constexpr DWORD MERIT_PREFERRED = 0x800000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// A pin's media type: major type and subtype (a null subtype: any).
struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

// A pin of a version 1 filter registration.
struct REGFILTERPINS {
    const OLECHAR* strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const OLECHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

// A filter registration; only version 1 (REGFILTERPINS) is known here.
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    ULONG cPins;
    const REGFILTERPINS* rgPins;
};

// A module's setup data for one filter.
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;
struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const OLECHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

// A name for a registered filter: its display name
// ("@device:sw:{category}\<instance>") and binding, which makes the filter.
struct IMoniker : IUnknown {
    // The display name in memory from CoTaskMemAlloc. `bindContext` and `left` are unused.
    virtual HRESULT GetDisplayName(IUnknown* bindContext, IMoniker* left, LPOLESTR* name) = 0;
    virtual HRESULT BindToObject(IUnknown* bindContext, IMoniker* left, REFIID riid,
                                 void** ppv) = 0;

  protected:
    ~IMoniker() = default;
};

struct IFilterMapper2 : IUnknown {
    // Registers a category under the category of categories.
    virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, const OLECHAR* description) = 0;
    // Removes a filter from a category (null: the standard filter category); a
    // null instance name means the filter's class id.
    virtual HRESULT UnregisterFilter(const CLSID* category, const OLECHAR* instance,
                                     REFCLSID filter) = 0;
    // Registers a filter in a category (null: the standard filter category) under
    // an instance name (null: the filter's class id in its braced form). A
    // moniker for the registration is answered when `moniker` is not null.
    virtual HRESULT RegisterFilter(REFCLSID filter, const OLECHAR* name, IMoniker** moniker,
                                   const CLSID* category, const OLECHAR* instance,
                                   const REGFILTER2* registration) = 0;

  protected:
    ~IFilterMapper2() = default;
};

namespace zk::dshow {

// A pin as the registration data holds it.
struct RegisteredPin {
    bool rendered = false, output = false, zero = false, many = false;
    std::vector<std::pair<GUID, GUID>> mediaTypes;  // major type, subtype
};

// "FilterData": merit and pins in the platform's binary layout (a version 2
// header of version, merit, pin count and a reserved word; per pin a "0pi3"
// record of flags, instances, media type count, medium count and category
// offset, followed by its "0ty3" media type records of a reserved word and the
// offsets of the major type and subtype; the identifiers stored after all
// records, each once, offsets counted from the start).
std::vector<uint8_t> encodeFilterData(const REGFILTER2& registration);
struct FilterData {
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};
std::optional<FilterData> decodeFilterData(std::span<const uint8_t> bytes);

// One entry of a category: a filter (or, in the category of categories, a category).
struct RegisteredFilter {
    std::string instance;        // the instance key's name
    CLSID clsid{};               // from "CLSID"
    std::string friendlyName;    // from "FriendlyName"
    std::optional<DWORD> merit;  // from "FilterData", or a category's "Merit"
    bool perUser = false;        // found in the user's classes
};

// The entries of a category, the user's first; an instance name registered
// both per user and per machine appears once, as the user's.
std::vector<RegisteredFilter> enumerateCategory(REFCLSID category);
// Whether the category itself is registered (in the category of categories).
bool categoryExists(REFCLSID category);

// A new filter mapper (what CoCreateInstance of CLSID_FilterMapper2 makes).
HRESULT createFilterMapper(REFIID riid, void** ppv);

}  // namespace zk::dshow
