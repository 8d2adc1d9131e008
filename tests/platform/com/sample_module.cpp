// A module with one class, loaded by the runtime tests as any module is.

#include "tests/platform/com/sample_module.h"

#include "platform/com/class_factory.h"

namespace {

// The smallest useful server class: it adds ISample to what CUnknown already answers, and Value()
// returns a constant the tests can recognise across the module boundary.
class Sample final : public CUnknown, public ISample {
  public:
    explicit Sample(IUnknown* outer) : CUnknown("Sample", outer) {}
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The cast picks the ISample base, because the caller will use the untyped result as an
        // ISample pointer.
        if (riid == IID_ISample) return GetInterface(static_cast<ISample*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int Value() override { return 42; }
};

CUnknown* createSample(IUnknown* outer, HRESULT*) {
    return new Sample(outer);
}

// An id outside this table, such as CLSID_NotInSample, gets CLASS_E_CLASSNOTAVAILABLE.
const CFactoryTemplate kTemplates[] = {{u"Sample", &CLSID_Sample, &createSample, nullptr, nullptr}};
// Shared by both entry points, so the unload answer reflects what the class objects counted.
zk::com::ModuleCounts gCounts;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
    return zk::com::GetClassObjectFromTable(kTemplates, gCounts, clsid, riid, ppv);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return zk::com::CanUnloadNow(gCounts);
}
