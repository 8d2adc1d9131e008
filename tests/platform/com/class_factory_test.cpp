// Class objects over a module's table: what they make, and the counts that
// decide whether the module may be unloaded.
#include "platform/com/class_factory.h"

#include <gtest/gtest.h>

#include "tests/platform/com/sample_module.h"

namespace {

// Tests class objects against a small table with one class that works and two whose create
// functions give no object. Requests go from GetClassObjectFromTable to a class object, and from
// its CreateInstance to the entry's create function. Each test passes in its own ModuleCounts,
// which the class objects, the objects they make and the server locks all share, and CanUnloadNow
// decides from it.
class Thing final : public CUnknown, public ISample {
  public:
    explicit Thing(IUnknown* outer) : CUnknown("Thing", outer) {}
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The cast picks the ISample base, whose address inside the object differs from that of
        // the CUnknown base.
        if (riid == IID_ISample) return GetInterface(static_cast<ISample*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int Value() override { return 1; }
};

CUnknown* createThing(IUnknown* outer, HRESULT*) {
    return new Thing(outer);
}
// Reports its failure both ways, by the null result and through phr.
CUnknown* failAllocation(IUnknown*, HRESULT* phr) {
    *phr = E_OUTOFMEMORY;
    return nullptr;
}
// Leaves phr untouched, so the class object has only the null result to go by; the tests expect
// E_OUTOFMEMORY from it all the same.
CUnknown* nullWithoutReason(IUnknown*, HRESULT*) {
    return nullptr;
}

constexpr CLSID kThing = CLSID_Sample;
constexpr CLSID kFailing = zk::com::guid("5D0C3A20-7E21-4C55-9A0B-2E8F14C6A901");
constexpr CLSID kSilent = zk::com::guid("5D0C3A21-7E21-4C55-9A0B-2E8F14C6A901");
// The entries hold pointers to the class ids, so those are namespace constants that live as long
// as the table.
const CFactoryTemplate kTable[] = {
    {u"Thing", &kThing, &createThing, nullptr, nullptr},
    {u"Failing", &kFailing, &failAllocation, nullptr, nullptr},
    {u"Silent", &kSilent, &nullWithoutReason, nullptr, nullptr},
};

// Uses EXPECT because an ASSERT cannot return from a function with a result; on failure the caller
// gets an empty pointer.
ComPtr<IClassFactory> factoryFor(zk::com::ModuleCounts& counts, const CLSID& clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(zk::com::GetClassObjectFromTable(kTable, counts, clsid, IID_IClassFactory,
                                               factory.putVoid()),
              S_OK);
    return factory;
}

TEST(ClassObjects, AnswerOnlyTheTableClassesAndTheFactoryInterfaces) {
    zk::com::ModuleCounts counts;
    ComPtr<IUnknown> object;
    EXPECT_EQ(zk::com::GetClassObjectFromTable(kTable, counts, CLSID_NotInSample, IID_IClassFactory,
                                               object.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    // The class object answers for itself, not for what it makes: ISample is the made object's
    // interface and is refused here.
    EXPECT_EQ(
        zk::com::GetClassObjectFromTable(kTable, counts, kThing, IID_ISample, object.putVoid()),
        E_NOINTERFACE);
    EXPECT_EQ(
        zk::com::GetClassObjectFromTable(kTable, counts, kThing, IID_IUnknown, object.putVoid()),
        S_OK);
    EXPECT_EQ(zk::com::GetClassObjectFromTable(kTable, counts, kThing, IID_IUnknown, nullptr),
              E_POINTER);
}

TEST(ClassObjects, MakeObjectsAndPassOnCreateFailures) {
    zk::com::ModuleCounts counts;
    ComPtr<ISample> sample;
    // The factory is a temporary, released at the end of the statement, so it adds nothing to the
    // count checked at the end.
    ASSERT_EQ(factoryFor(counts, kThing)->CreateInstance(nullptr, IID_ISample, sample.putVoid()),
              S_OK);
    EXPECT_EQ(sample->Value(), 1);
    ComPtr<IUnknown> none;
    EXPECT_EQ(factoryFor(counts, kFailing)->CreateInstance(nullptr, IID_IUnknown, none.putVoid()),
              E_OUTOFMEMORY);
    EXPECT_EQ(factoryFor(counts, kSilent)->CreateInstance(nullptr, IID_IUnknown, none.putVoid()),
              E_OUTOFMEMORY);
    // An interface the object lacks leaves nothing alive behind.
    sample.reset();
    // IClassFactory belongs to the class object and Thing lacks it, so the new object has to be
    // destroyed when the query fails.
    EXPECT_EQ(
        factoryFor(counts, kThing)->CreateInstance(nullptr, IID_IClassFactory, none.putVoid()),
        E_NOINTERFACE);
    EXPECT_EQ(counts.objects.load(), 0);
}

TEST(ClassObjects, AggregationHandsOutOnlyTheInnerUnknown) {
    zk::com::ModuleCounts counts;
    ComPtr<IClassFactory> factory = factoryFor(counts, kThing);
    Thing outer(nullptr);
    // The outer object is on the stack. This reference keeps its count above zero, so that
    // references taken and released during aggregation cannot bring it to zero and delete it.
    outer.NonDelegatingAddRef();
    ComPtr<IUnknown> inner;
    // COM lets an aggregating caller ask for IUnknown alone, since that is how it gets the inner
    // object's own unknown; another interface must fail.
    EXPECT_EQ(factory->CreateInstance(outer.NonDelegatingUnknown(), IID_ISample, inner.putVoid()),
              E_NOINTERFACE);
    EXPECT_EQ(factory->CreateInstance(outer.NonDelegatingUnknown(), IID_IUnknown, inner.putVoid()),
              S_OK);
}

TEST(DllCanUnloadNow, WaitsForLiveObjectsClassObjectsAndLocks) {
    zk::com::ModuleCounts counts;
    ComPtr<IClassFactory> factory = factoryFor(counts, kThing);
    // A held class object is a live object of the module.
    EXPECT_EQ(counts.objects.load(), 1);
    EXPECT_EQ(zk::com::CanUnloadNow(counts), S_FALSE);

    ComPtr<IUnknown> a, b;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, a.putVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, b.putVoid()), S_OK);
    // The class object and two things. The releases below take the count to 2, 1 and 0, and only
    // the last allows unloading.
    EXPECT_EQ(counts.objects.load(), 3);
    factory.reset();
    EXPECT_EQ(zk::com::CanUnloadNow(counts), S_FALSE);
    a.reset();
    EXPECT_EQ(zk::com::CanUnloadNow(counts), S_FALSE);
    b.reset();
    EXPECT_EQ(zk::com::CanUnloadNow(counts), S_OK);

    // Locks keep it with no class object left.
    factory = factoryFor(counts, kThing);
    factory->LockServer(1);
    factory->LockServer(1);
    factory.reset();
    EXPECT_EQ(zk::com::CanUnloadNow(counts), S_FALSE);
    // Locks are counted for the module and not for one class object, so a new one can undo those
    // taken through the old.
    factory = factoryFor(counts, kThing);
    factory->LockServer(0);
    EXPECT_EQ(zk::com::CanUnloadNow(counts), S_FALSE);
    // The second unlock matches the second lock; one lock left would still hold the module after
    // the factory is gone.
    factory->LockServer(0);
    factory.reset();
    EXPECT_EQ(zk::com::CanUnloadNow(counts), S_OK);
}

}  // namespace
