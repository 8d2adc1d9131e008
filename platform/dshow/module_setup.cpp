/*
 * Walks a module's class table to add or remove its COM classes and its DirectShow filters.
 * AMovieDllRegisterServer2 drives both directions and passes the filter part, with one mapper for
 * the whole table, to registerFilters. The first failing entry ends the run with its error code,
 * and entries handled before it stay as they are by then.
 */
#include "platform/dshow/module_setup.h"

#include "platform/com/class_registry.h"
#include "platform/dshow/filter_mapper.h"

namespace {

constexpr HRESULT kNotFound = hresultFromWin32(2);

std::u16string_view wide(const OLECHAR* text) {
    // A missing name becomes an empty view, because the count below would read through the null
    // pointer.
    if (!text) return {};
    size_t n = 0;
    while (text[n]) ++n;
    return {text, n};
}

HRESULT registerFilters(IFilterMapper2* mapper, std::span<const CFactoryTemplate> templates,
                        bool doRegister) {
    for (const CFactoryTemplate& entry : templates) {
        const AMOVIESETUP_FILTER* setup = entry.m_pAMovieSetup_Filter;
        // An entry without setup data has a class but no filter registration to add or remove.
        if (!setup) continue;
        HRESULT hr;
        if (doRegister) {
            const REGFILTER2 registration{1, setup->dwMerit, setup->nPins, setup->lpPin};
            hr = mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr,
                                        &CLSID_LegacyAmFilterCategory, nullptr, &registration);
        } else {
            hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
            // Treated as success so that unregistering twice, or after a partial registration,
            // still reaches the later entries.
            if (hr == kNotFound) hr = S_OK;  // already gone
        }
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT AMovieDllRegisterServer2(BOOL doRegister, std::span<const CFactoryTemplate> templates,
                                 const std::string& modulePath) {
    if (doRegister) {
        for (const CFactoryTemplate& entry : templates) {
            const HRESULT hr =
                zk::com::registerInprocServer(*entry.m_ClsID, wide(entry.m_Name), modulePath);
            if (FAILED(hr)) return hr;
        }
    }
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = zk::dshow::createFilterMapper(IID_IFilterMapper2, mapper.putVoid());
    if (FAILED(hr)) return hr;
    hr = registerFilters(mapper.get(), templates, doRegister);
    // Registration is complete here. The classes below are removed only after the filter step has
    // succeeded.
    if (FAILED(hr) || doRegister) return hr;
    for (const CFactoryTemplate& entry : templates) {
        hr = zk::com::unregisterInprocServer(*entry.m_ClsID);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
