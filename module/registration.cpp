/*
 * Enters the module's classes, filters, type library and version values in the registry and takes
 * them out again, driven by the table from moduleTemplates(). Registration stops at the first
 * failing step up to the category loop and leaves the earlier steps in place. Unregistration goes
 * on after a failure and returns only the result of the class step.
 */
#include "module/registration.h"

#include <cstdio>

#include "module/class_table.h"
#include "module/server_table.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_runtime.h"
#include "platform/com/type_info.h"
#include "platform/dshow/filter_mapper.h"
#include "platform/dshow/module_setup.h"
#include "platform/win/desktop.h"
#include "resources/identifiers.h"

namespace zk {
namespace {

// The outcome is in `*phr`; callers test that code, not the pointer.
ComPtr<IFilterMapper2> createMapper(HRESULT* phr) {
    ComPtr<IFilterMapper2> mapper;
    *phr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            mapper.putVoid());
    return mapper;
}

// Loads the library stored in the module file and registers it for that file.
void registerTypeLibrary(const std::string& modulePath) {
    const std::u16string path = com::utf16FromUtf8(modulePath);
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadTypeLib(path.c_str(), lib.put());
    // Runs only after a successful load, so `hr` holds whichever step failed and one message
    // serves both.
    if (SUCCEEDED(hr)) hr = RegisterTypeLib(lib.get(), path.c_str(), nullptr);
    if (FAILED(hr)) {
        char text[4096];
        // A path too long for the buffer is cut off, never written past its end.
        std::snprintf(text, sizeof text, "Failed to register type library: %s", modulePath.c_str());
        MessageBox(nullptr, text, "Error", MB_OK);
    }
}

}  // namespace

HRESULT registerModule(const std::string& modulePath) {
    HRESULT hr = S_OK;
    ComPtr<IFilterMapper2> mapper = createMapper(&hr);
    if (FAILED(hr)) return hr;
    hr = mapper->CreateCategory(res::CLSID_ZRVPVideoProcessors, kModuleMerit, kModuleCategoryName);
    if (FAILED(hr)) return hr;
    // Kept apart from `hr`, which the loop below overwrites, because this result is what the
    // function finally returns.
    const HRESULT registered = AMovieDllRegisterServer2(1, moduleTemplates(), modulePath);
    if (FAILED(registered)) return registered;
    // Version 1 with a pin count of 0: the entry in the module's category describes no pins.
    const REGFILTER2 inCategory{1, kModuleMerit, 0, nullptr};
    for (const CFactoryTemplate& entry : moduleTemplates()) {
        // Pages and About pages carry no setup data, so only seven of the 21 entries go on.
        if (!entry.m_pAMovieSetup_Filter) continue;
        // The class id as text names the instance, which keeps the filters' entries distinct
        // within the category.
        const std::u16string instance = com::utf16FromUtf8(com::guidToString(*entry.m_ClsID));
        ComPtr<IMoniker> moniker;
        hr = mapper->RegisterFilter(*entry.m_ClsID, entry.m_Name, moniker.put(),
                                    &res::CLSID_ZRVPVideoProcessors, instance.c_str(), &inCategory);
        if (FAILED(hr)) return hr;
    }
    mapper.reset();
    registerTypeLibrary(modulePath);
    writeVersionValues(2);
    return registered;
}

HRESULT unregisterModule() {
    const HRESULT result = AMovieDllRegisterServer2(0, moduleTemplates(), std::string());
    HRESULT hr = S_OK;
    if (SUCCEEDED(result)) {
        // Skipped when the class step failed. The result of each removal is ignored, so one filter
        // that is not registered does not keep the others from being removed.
        if (ComPtr<IFilterMapper2> mapper = createMapper(&hr); SUCCEEDED(hr)) {
            for (const CFactoryTemplate& entry : moduleTemplates())
                if (entry.m_pAMovieSetup_Filter)
                    mapper->UnregisterFilter(&res::CLSID_ZRVPVideoProcessors, nullptr,
                                             *entry.m_ClsID);
        }
    }
    // From here on the steps run whatever happened above.
    deleteVersionValues();
    UnRegisterTypeLib(res::LIBID_ZKEMiscellaneousFXLib, 1, 0, 0, SYS_WIN32);
    return result;
}

void writeVersionValues(int selector) {
    win::RegistryKey key;
    // The function returns nothing, so a failure here does not alter the result of registration.
    if (key.create(com::registrationRoot(), kModuleMachineKey) != win::ERROR_SUCCESS) return;
    key.setString("Version", "Release");
    key.setString("VersionNumber", selector == 3 ? "3.0" : selector == 4 ? "4.0" : "2.0");
}

void deleteVersionValues() {
    win::RegistryKey key;
    // Opens rather than creates, so that unregistering never leaves a new key behind.
    if (key.open(com::registrationRoot(), kModuleMachineKey) != win::ERROR_SUCCESS) return;
    key.deleteValue("Version");
    key.deleteValue("VersionNumber");
}

}  // namespace zk
