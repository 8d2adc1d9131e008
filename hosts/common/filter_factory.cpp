/*
 * Creates the pack's COM objects by class id, trying the registration first and the module beside
 * the host only when the class is not registered. All creation ends in createObject, which also
 * records the failure text that createFailureDetail returns. That text is kept per thread, so it
 * must be asked for on the thread that made the call and before its next creation.
 */
#include "hosts/common/filter_factory.h"

#include "module/catalog.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_runtime.h"

namespace zk::host {
namespace {

thread_local std::string tDetail;

bool isPackClass(const CLSID& classId) {
    for (const catalog::Filter& f : catalog::filters())
        if (classId == f.ids.filter || classId == f.ids.page || classId == f.ids.about) return true;
    return false;
}

}  // namespace

ComPtr<IBaseFilter> createFilter(const CLSID& classId, HRESULT* hr) {
    ComPtr<IBaseFilter> filter;
    HRESULT result = REGDB_E_CLASSNOTREG;
    if (catalog::find(classId))
        result = createObject(classId, IID_IBaseFilter, filter.putVoid());
    else
        tDetail.clear();
    if (hr) *hr = result;
    return filter;
}

HRESULT createPage(const CLSID& classId, IPropertyPage** page) {
    if (!page) return E_POINTER;
    *page = nullptr;
    return createObject(classId, IID_IPropertyPage, reinterpret_cast<void**>(page));
}

HRESULT createObject(const CLSID& classId, const IID& iid, void** object) {
    tDetail.clear();
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT result = REGDB_E_CLASSNOTREG;
    if (isPackClass(classId)) {
        result = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, iid, object);
        std::string module;
        // Any other result, failures included, ends the search: a registered module that cannot be
        // loaded is reported and not silently replaced by the one beside the host.
        if (result != REGDB_E_CLASSNOTREG) {
            // Which registration named the module: a stale one of the user's
            // hides a good one of the machine's.
            const std::optional<com::InprocServer> server = com::findInprocServer(classId);
            module = server ? "module " + server->path + " (" +
                                  com::describeRegistration(server->root) + ")"
                            : std::string("registered module");
        } else if (const std::string beside = moduleBesideHost(); !beside.empty()) {
            module = "module " + beside;
            result = com::createInstanceFromModule(beside, classId, nullptr, iid, object);
        } else {
            tDetail = std::string("the class is not registered and there is no ") +
                      kModuleFileName + " beside this program";
        }
        // An empty module name means that none was found, and the text set above must then stay.
        if (FAILED(result) && !module.empty()) {
            const std::string why = com::lastModuleError();
            tDetail = module + (why.empty() ? "" : ": " + why);
        }
    }
    return result;
}

std::string createFailureDetail() {
    return tDetail;
}

std::string moduleBesideHost() {
    // The function's own address tells the search which loaded binary holds this code.
    return com::findModuleNear(reinterpret_cast<const void*>(&moduleBesideHost), kModuleFileName);
}

}  // namespace zk::host
