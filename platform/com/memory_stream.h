#pragma once
// MemoryStream: a storage stream over a byte vector, as the platform makes on
// memory (what a stream record or a graph file's records are saved into and
// loaded from).

#include <cstdint>
#include <vector>

#include "platform/com/stream.h"
#include "platform/com/unknown.h"

namespace zk {

// A growable in-memory stream. Reads past the end deliver fewer bytes and answer
// S_OK, as the platform's memory streams do. Create it with `new` and hand out
// references (it starts with none).
class MemoryStream : public CUnknown, public IStream {
  public:
    MemoryStream() : CUnknown("memory stream") {}
    explicit MemoryStream(std::vector<uint8_t> bytes)
        : CUnknown("memory stream"), bytes_(std::move(bytes)) {}

    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT Read(void* pv, ULONG cb, ULONG* read) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    // Size and type only; the stream has no name.
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint64_t position() const { return position_; }

  private:
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

}  // namespace zk
