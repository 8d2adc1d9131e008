#pragma once
// Class objects of an in-process server: IClassFactory, the table of classes a
// module offers (one CFactoryTemplate per class), and the module's counts of
// live objects and server locks that decide whether it may be unloaded.

#include <atomic>
#include <span>

#include "platform/com/unknown.h"

struct IClassFactory : IUnknown {
    // Makes a new object of the class. Aggregated (`outer` not null), only
    // IID_IUnknown may be asked for.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    // Keeps the module loaded (TRUE) or lets it go again (FALSE).
    virtual HRESULT LockServer(BOOL lock) = 0;

  protected:
    ~IClassFactory() = default;
};

// A class's create function: the new object (its non-delegating unknown, no
// reference taken yet), or null with *phr saying why (E_OUTOFMEMORY when
// allocation failed). *phr may also report a failure with an object.
using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* phr);
// Run for each class when the module is loaded (TRUE) and unloaded (FALSE).
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct AMOVIESETUP_FILTER;  // filter setup data, see platform/dshow/filter_mapper.h

// One creatable class of a module.
struct CFactoryTemplate {
    const OLECHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;  // filters only

    bool IsClassID(REFCLSID clsid) const { return *m_ClsID == clsid; }
};

namespace zk::com {

// What a module's DllCanUnloadNow looks at: the objects its class objects made
// that are still alive, and the LockServer locks held.
struct ModuleCounts {
    std::atomic<long> objects{0};
    std::atomic<long> locks{0};
};

// DllGetClassObject over a module's table: a new class object for `clsid`
// (IID_IUnknown or IID_IClassFactory), CLASS_E_CLASSNOTAVAILABLE for a class
// the table does not hold. The table and the counts must outlive the object.
HRESULT GetClassObjectFromTable(std::span<const CFactoryTemplate> table, ModuleCounts& counts,
                                REFCLSID clsid, REFIID riid, void** ppv);

// DllCanUnloadNow: S_OK when no object is alive and no lock held, else S_FALSE.
HRESULT CanUnloadNow(const ModuleCounts& counts);

}  // namespace zk::com
