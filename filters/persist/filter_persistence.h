#pragma once
// The settings persistence of one filter object: the current user's registry
// (read when the filter is made, written when it is destroyed), the store members
// of the common interface (LoadSettings ... WriteToMemory), and the filter's
// stream record in a saved graph (IPersistStream).
//
// Commit at destruction: on by default, so the settings a filter had when it went
// away are the next filter's start values. A host that must not change the
// user's stored settings as a side effect (a command-line render, which commits
// only when asked to) switches it off with setCommitOnDestroy(false) right after
// making the filter; CommitSettings still writes whenever it is called.
//
// The dirty flag of the stream record starts clear and only Save changes it;
// setting changes leave it alone.

#include <atomic>

#include "core/effect.h"
#include "filters/automation/filter_host.h"
#include "filters/automation/owned_interface.h"
#include "filters/persist/persist_stream.h"

namespace zk {

class FilterPersistence final : public SettingsStores {
  public:
    // Loads the registry store into `effect`. `owner` answers the IUnknown calls
    // of the stream interface; `classId` is what GetClassID reports.
    FilterPersistence(IUnknown* owner, Effect& effect, const CLSID& classId);
    // Commits to the registry unless that was switched off.
    ~FilterPersistence();
    FilterPersistence(const FilterPersistence&) = delete;
    FilterPersistence& operator=(const FilterPersistence&) = delete;

    // IID_IPersistStream answers the stream interface; anything else E_NOINTERFACE.
    HRESULT query(REFIID riid, void** ppv);
    IPersistStream& persistStream() { return stream_; }

    void setCommitOnDestroy(bool on) { commitOnDestroy_.store(on, std::memory_order_relaxed); }
    bool commitOnDestroy() const { return commitOnDestroy_.load(std::memory_order_relaxed); }

    // SettingsStores. File names arrive as UTF-16 and are used as UTF-8 paths.
    HRESULT exportSettings(BSTR fileName) override;
    HRESULT importSettings(BSTR fileName) override;
    HRESULT loadSettings() override;    // always S_OK
    HRESULT commitSettings() override;  // always S_OK
    // Only a null buffer is refused (E_POINTER): there is no probe of a caller's
    // memory, so a non-null buffer must hold the whole record.
    HRESULT loadFromMemory(BYTE* memory) override;
    HRESULT writeToMemory(BYTE* memory, LONG* size) override;

  private:
    class Stream final : public OwnedInterface<IPersistStream> {
      public:
        Stream(IUnknown* owner, Effect& effect, const CLSID& classId)
            : OwnedInterface(owner), effect_(effect), classId_(classId) {}

        HRESULT GetClassID(CLSID* clsid) override;
        HRESULT IsDirty() override;
        // Reads the version text, then the record, which is stored unchecked; a
        // record cut short changes nothing.
        HRESULT Load(IStream* stream) override;
        // Writes the version text, then the record in stream order; afterwards the
        // dirty flag is the opposite of `clearDirty`. A failed write ends the save.
        HRESULT Save(IStream* stream, BOOL clearDirty) override;
        // 24 bytes of version text and the record.
        HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

      private:
        Effect& effect_;
        CLSID classId_;
        std::atomic<bool> dirty_{false};
    };

    Effect& effect_;
    Stream stream_;
    std::atomic<bool> commitOnDestroy_{true};
};

}  // namespace zk
