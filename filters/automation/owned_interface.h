#pragma once
// An interface that lives inside a filter object and hands its IUnknown calls
// to the object's owner (the outer unknown when aggregated), so that every
// interface of the object shares one identity and one reference count.

#include "platform/com/unknown.h"

namespace zk {

template <class Interface>
class OwnedInterface : public Interface {
  public:
    explicit OwnedInterface(IUnknown* owner) : owner_(owner) {}
    OwnedInterface(const OwnedInterface&) = delete;
    OwnedInterface& operator=(const OwnedInterface&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return owner_->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

  protected:
    ~OwnedInterface() = default;

  private:
    IUnknown* owner_;
};

}  // namespace zk
