#include "hosts/common/filter_factory.h"

#include "module/class_table.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_runtime.h"

namespace zk::host {
namespace {

thread_local std::string tDetail;

}  // namespace

ComPtr<IBaseFilter> createFilter(const CLSID& classId, HRESULT* hr) {
    tDetail.clear();
    ComPtr<IBaseFilter> filter;
    HRESULT result = REGDB_E_CLASSNOTREG;
    if (findFilter(classId)) {
        result = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  filter.putVoid());
        std::string module;
        if (result != REGDB_E_CLASSNOTREG) {
            // Which registration named the module: a stale one of the user's
            // hides a good one of the machine's.
            const std::optional<com::InprocServer> server = com::findInprocServer(classId);
            module = server ? "module " + server->path + " (" +
                                  com::describeRegistration(server->root) + ")"
                            : std::string("registered module");
        } else if (const std::string beside = moduleBesideHost(); !beside.empty()) {
            module = "module " + beside;
            result = com::createInstanceFromModule(beside, classId, nullptr, IID_IBaseFilter,
                                                   filter.putVoid());
        } else {
            tDetail = std::string("the class is not registered and there is no ") +
                      kModuleFileName + " beside this program";
        }
        if (FAILED(result) && !module.empty()) {
            const std::string why = com::lastModuleError();
            tDetail = module + (why.empty() ? "" : ": " + why);
        }
    }
    if (hr) *hr = result;
    return filter;
}

std::string createFailureDetail() {
    return tDetail;
}

std::string moduleBesideHost() {
    return com::findModuleNear(reinterpret_cast<const void*>(&moduleBesideHost), kModuleFileName);
}

}  // namespace zk::host
