// The entry points of the module libzkemiscfx.so, exported with C linkage, and
// what runs when the module is loaded and unloaded (DllMain's part): the
// module's file is remembered and its type library made findable under it.

#include <string>

#include "module/class_table.h"
#include "module/registration.h"
#include "module/server_table.h"
#include "platform/com/class_factory.h"
#include "platform/com/type_info.h"

#define ZK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string& modulePath() {
    static std::string path;
    return path;
}

__attribute__((constructor)) void moduleLoaded() {
    modulePath() = zk::moduleTypeLibraryPath();
    for (const CFactoryTemplate& entry : zk::moduleTemplates())
        if (entry.m_lpfnInit) entry.m_lpfnInit(1, entry.m_ClsID);
}

__attribute__((destructor)) void moduleUnloading() {
    for (const CFactoryTemplate& entry : zk::moduleTemplates())
        if (entry.m_lpfnInit) entry.m_lpfnInit(0, entry.m_ClsID);
    if (!modulePath().empty()) zk::com::unregisterTypeLibResource(modulePath());
}

}  // namespace

ZK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return zk::com::GetClassObjectFromTable(zk::moduleTemplates(), zk::moduleCounts(), clsid, riid,
                                            ppv);
}

ZK_EXPORT HRESULT DllCanUnloadNow() {
    return zk::com::CanUnloadNow(zk::moduleCounts());
}

ZK_EXPORT HRESULT DllRegisterServer() {
    if (modulePath().empty()) return E_FAIL;
    return zk::registerModule(modulePath());
}

ZK_EXPORT HRESULT DllUnregisterServer() {
    return zk::unregisterModule();
}
