#pragma once
// Reference counting and interface lookup: IUnknown, the non-delegating
// unknown an aggregated object answers its outer object with, CUnknown (the
// common base of our COM objects) and ComPtr.

#include <atomic>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/win/scalar_types.h"

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;  // objects go away through Release, never delete
};

// The unknown an aggregated object hands its outer object: lifetime and lookup of
// the inner object itself, while its other interfaces delegate to the outer one.
struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

  protected:
    ~INonDelegatingUnknown() = default;
};

// Answers `ppv` with `p` and one added reference.
template <class I>
HRESULT GetInterface(I* p, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = p;
    p->AddRef();
    return S_OK;
}

// Base of every object: the reference count and the owner. Without an outer
// object the owner is the object's own non-delegating unknown; aggregated, it is
// the outer object, so every interface's IUnknown methods reach the outer one.
// Classes derive from CUnknown and their interfaces, put ZK_DECLARE_IUNKNOWN in
// the class and override NonDelegatingQueryInterface, calling this one last.
class CUnknown : public INonDelegatingUnknown {
  public:
    explicit CUnknown(const char* name, IUnknown* outer = nullptr)
        : name_(name), inner_(this), owner_(outer ? outer : &inner_) {}
    virtual ~CUnknown() {
        if (moduleObjects_) moduleObjects_->fetch_sub(1, std::memory_order_acq_rel);
    }
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // IID_IUnknown answers the non-delegating unknown; everything else E_NOINTERFACE.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) return GetInterface(&inner_, ppv);
        return E_NOINTERFACE;
    }
    ULONG NonDelegatingAddRef() override {
        return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    ULONG NonDelegatingRelease() override {
        const long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            // Keep the count off zero while the destructor runs, so a reference taken
            // and dropped there does not delete the object twice.
            refs_.store(1, std::memory_order_relaxed);
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // The IUnknown that every interface of this object forwards to.
    IUnknown* GetOwner() const { return owner_; }
    // The non-delegating unknown as an IUnknown: what a class factory hands an
    // aggregating outer object (and what an unaggregated object's IUnknown is).
    IUnknown* NonDelegatingUnknown() { return &inner_; }
    const char* Name() const { return name_; }
    long RefCount() const { return refs_.load(std::memory_order_relaxed); }

    // Counts the object among the live objects of the module whose class object
    // made it, until it is destroyed (what the module's DllCanUnloadNow asks).
    void CountInModule(std::atomic<long>& objects) {
        if (moduleObjects_) return;
        moduleObjects_ = &objects;
        objects.fetch_add(1, std::memory_order_acq_rel);
    }

  private:
    struct Inner final : IUnknown {
        explicit Inner(CUnknown* o) : object(o) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            return object->NonDelegatingQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return object->NonDelegatingAddRef(); }
        ULONG Release() override { return object->NonDelegatingRelease(); }
        CUnknown* object;
    };

    const char* name_;
    std::atomic<long> refs_{0};
    std::atomic<long>* moduleObjects_ = nullptr;
    Inner inner_;
    IUnknown* owner_;
};

// The three IUnknown methods of a CUnknown-derived class: all go to the owner.
#define ZK_DECLARE_IUNKNOWN                                    \
    HRESULT QueryInterface(REFIID riid, void** ppv) override { \
        return GetOwner()->QueryInterface(riid, ppv);          \
    }                                                          \
    ULONG AddRef() override {                                  \
        return GetOwner()->AddRef();                           \
    }                                                          \
    ULONG Release() override {                                 \
        return GetOwner()->Release();                          \
    }

// An owning interface pointer: releases on destruction, adds a reference on copy.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to `p`.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adopts a pointer whose reference the caller already holds.
    static ComPtr attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Gives up the pointer without releasing it.
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Out-parameter slot: releases the current pointer first.
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    // QueryInterface for `riid` into a pointer of type U.
    template <class U>
    HRESULT queryInto(REFIID riid, ComPtr<U>& out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(riid, out.putVoid());
    }

  private:
    T* p_ = nullptr;
};
