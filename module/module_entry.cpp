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

// Made when the module is loaded and destroyed when it is unloaded (or at
// exit). It is the last static object of the module to be made, so it is the
// first destroyed, while the tables it uses still exist.
class ModuleLifetime {
  public:
    ModuleLifetime() : path_(zk::moduleTypeLibraryPath()) {
        for (const CFactoryTemplate& entry : zk::moduleTemplates())
            if (entry.m_lpfnInit) entry.m_lpfnInit(1, entry.m_ClsID);
    }
    ~ModuleLifetime() {
        for (const CFactoryTemplate& entry : zk::moduleTemplates())
            if (entry.m_lpfnInit) entry.m_lpfnInit(0, entry.m_ClsID);
        // The library's description is code of this module: it goes with it.
        if (!path_.empty()) zk::com::unregisterTypeLibResource(path_);
    }
    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

const ModuleLifetime gModule;

}  // namespace

ZK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return zk::com::GetClassObjectFromTable(zk::moduleTemplates(), zk::moduleCounts(), clsid, riid,
                                            ppv);
}

ZK_EXPORT HRESULT DllCanUnloadNow() {
    return zk::com::CanUnloadNow(zk::moduleCounts());
}

ZK_EXPORT HRESULT DllRegisterServer() {
    if (gModule.path().empty()) return E_FAIL;
    return zk::registerModule(gModule.path());
}

ZK_EXPORT HRESULT DllUnregisterServer() {
    return zk::unregisterModule();
}
