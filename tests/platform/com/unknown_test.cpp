/*
 * Checks reference counting, interface queries and aggregation with two small classes, then task
 * memory and the text form of ids. Counter works alone or inside a Host, which creates it with
 * itself as the outer object and passes on its interface. Raw pointers are kept beside the ComPtrs
 * only to read RefCount(), so they may be used only while a reference is held. The moment of
 * destruction is seen through a global counter that each test sets to zero first.
 */
#include "platform/com/unknown.h"

#include <gtest/gtest.h>

#include "platform/com/task_memory.h"

namespace {

struct ICounter : IUnknown {
    virtual int Next() = 0;
};
struct IHost : IUnknown {
    virtual int HostValue() = 0;
};

constexpr IID IID_ICounter = zk::com::guid("{0B4D6A7E-1C55-4E3A-9E6B-6A1F0C2D3E41}");
constexpr IID IID_IHost = zk::com::guid("{0B4D6A7E-1C55-4E3A-9E6B-6A1F0C2D3E42}");

int gInnerDestroyed = 0;

class Counter final : public CUnknown, public ICounter {
  public:
    explicit Counter(IUnknown* outer) : CUnknown("counter", outer) {}
    ~Counter() override { ++gInnerDestroyed; }
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ICounter) return GetInterface(static_cast<ICounter*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int Next() override { return ++n_; }

  private:
    int n_ = 0;
};

// An outer object that aggregates a Counter and hands out its interface.
class Host final : public CUnknown, public IHost {
  public:
    Host() : CUnknown("host") {
        // Host holds the inner object by its non-delegating IUnknown. A reference through a
        // delegating interface would count on Host itself, and Host would then keep itself alive.
        inner_ = ComPtr<IUnknown>((new Counter(GetOwner()))->NonDelegatingUnknown());
    }
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IHost) return GetInterface(static_cast<IHost*>(this), ppv);
        // Reaches the inner object's own query. Through a delegating interface the question would
        // come straight back here and never end.
        if (riid == IID_ICounter) return inner_->QueryInterface(riid, ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int HostValue() override { return 7; }

  private:
    ComPtr<IUnknown> inner_;
};

TEST(Unknown, StandaloneObjectAnswersItsInterfacesAndDiesWithTheLastReference) {
    gInnerDestroyed = 0;
    auto* counter = new Counter(nullptr);
    ComPtr<IUnknown> unknown(counter->NonDelegatingUnknown());
    ComPtr<ICounter> c;
    ASSERT_EQ(unknown.queryInto(IID_ICounter, c), S_OK);
    EXPECT_EQ(c->Next(), 1);
    ComPtr<IUnknown> again;
    ASSERT_EQ(c.queryInto(IID_IUnknown, again), S_OK);
    EXPECT_EQ(again.get(), unknown.get()) << "one identity";
    // One count for each ComPtr: unknown, c and again.
    EXPECT_EQ(counter->RefCount(), 3);
    ComPtr<IHost> none;
    EXPECT_EQ(unknown.queryInto(IID_IHost, none), E_NOINTERFACE);
    // Counter does not test the destination for null itself, so it relies on its base class to
    // refuse it.
    EXPECT_EQ(unknown->QueryInterface(IID_ICounter, nullptr), E_POINTER);
    unknown.reset(), again.reset();
    EXPECT_EQ(gInnerDestroyed, 0);
    c.reset();
    EXPECT_EQ(gInnerDestroyed, 1);
}

TEST(Unknown, AggregatedObjectDelegatesToItsOuterObject) {
    gInnerDestroyed = 0;
    auto* host = new Host;
    ComPtr<IUnknown> outer(host->NonDelegatingUnknown());
    ComPtr<ICounter> counter;
    ASSERT_EQ(outer.queryInto(IID_ICounter, counter), S_OK) << "outer shows the inner interface";
    EXPECT_EQ(counter->Next(), 1);
    // The two references are outer and counter, although counter points into the inner object.
    EXPECT_EQ(host->RefCount(), 2) << "the inner interface counts on the outer object";

    ComPtr<IUnknown> identity;
    ASSERT_EQ(counter.queryInto(IID_IUnknown, identity), S_OK);
    EXPECT_EQ(identity.get(), outer.get()) << "IUnknown of the inner interface is the outer one";
    ComPtr<IHost> back;
    ASSERT_EQ(counter.queryInto(IID_IHost, back), S_OK) << "inner reaches the outer interfaces";
    EXPECT_EQ(back->HostValue(), 7);

    // After this only an interface of the inner object is left, and since it counts on the host,
    // neither object may die.
    identity.reset(), back.reset(), outer.reset();
    EXPECT_EQ(gInnerDestroyed, 0) << "the counter pointer keeps both alive";
    counter.reset();
    EXPECT_EQ(gInnerDestroyed, 1) << "the outer object releases the inner one";
}

TEST(TaskMemory, AllocatesAndFrees) {
    void* p = CoTaskMemAlloc(32);
    ASSERT_NE(p, nullptr);
    // The old pointer is invalid once this succeeds, so the result takes its place.
    p = CoTaskMemRealloc(p, 64);
    ASSERT_NE(p, nullptr);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

TEST(Guid, ParsesAndPrintsTheRegistryForm) {
    EXPECT_EQ(zk::com::guidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    // Braces are optional when parsing, and small letters are accepted.
    EXPECT_EQ(zk::com::parseGuid("00020400-0000-0000-c000-000000000046"), IID_IDispatch);
    // The last group is one digit short; the next case has a wrong separator at the right length.
    EXPECT_FALSE(zk::com::parseGuid("{00020400-0000-0000-C000-00000000004}"));
    EXPECT_FALSE(zk::com::parseGuid("{00020400+0000-0000-C000-000000000046}"));
    // Ids have an order: the first group is 00000000 for IUnknown and 00020400 for IDispatch.
    EXPECT_LT(IID_IUnknown, IID_IDispatch);
}

}  // namespace
