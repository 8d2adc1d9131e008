#pragma once
// The filter object of one filter class: the effect's 24-bit hook over media
// samples, its automation interfaces, and the pin and graph facts those
// interfaces report. Each filter of the pack is this class with its own entry
// of the module's class table.

#include "filters/automation/filter_automation.h"
#include "filters/automation/filter_class.h"
#include "filters/automation/owned_interface.h"
#include "filters/persist/filter_persistence.h"
#include "filters/transform/effect_filter_base.h"
#include "filters/transform/host_options.h"

namespace zk {

class EffectFilter : public EffectFilterBase, private FilterHost {
  public:
    // The filter of `filterClass`, aggregated by `outer` when given. A failure is
    // reported through `phr` (the object must then be destroyed).
    EffectFilter(const FilterClass& filterClass, IUnknown* outer, HRESULT* phr);
    ~EffectFilter() override;

    // A new filter with one reference on its non-delegating unknown (the
    // filter's IUnknown when not aggregated); null with the reason in `phr`.
    static IUnknown* CreateInstance(const FilterClass& filterClass, IUnknown* outer, HRESULT* phr);
    // An unaggregated filter as IBaseFilter, or null.
    static ComPtr<IBaseFilter> Create(const FilterClass& filterClass, HRESULT* phr = nullptr);

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    const FilterClass& filterClass() const { return class_; }
    FilterAutomation& automation() { return *automation_; }
    // Registry load at creation, commit at destruction (see setCommitOnDestroy),
    // the common interface's store members and IPersistStream. Hosts reach the
    // commit at destruction through IZKHostOptions.
    FilterPersistence& persistence() { return *persistence_; }

  protected:
    HRESULT Transform24(IMediaSample* in, IMediaSample* out) override;

  private:
    // IZKHostOptions, answered by the filter object.
    class HostOptions final : public OwnedInterface<IZKHostOptions> {
      public:
        HostOptions(IUnknown* owner, EffectFilter& filter)
            : OwnedInterface(owner), filter_(filter) {}
        HRESULT SetGeneratorSeed(ULONG seed) override;
        HRESULT SetThreadCount(LONG threads) override;
        HRESULT SetSharedThreads(BOOL shared) override;
        HRESULT SetCommitOnDestroy(BOOL commit) override;

      private:
        EffectFilter& filter_;
    };

    // FilterHost: what the automation interfaces read of the pins and the graph.
    bool pinExists(PinSide side) override;
    HRESULT pinName(PinSide side, std::u16string& name) override;
    bool pinConnected(PinSide side) override;
    bool connectionFormat(PinSide side, VideoFormat& format) override;
    int32_t filterState() override;
    CBasePin* existingPin(PinSide side) const;

    const FilterClass& class_;
    // Declared first so that it is destroyed last: its commit runs after the
    // automation side is gone, while the effect still exists.
    std::unique_ptr<FilterPersistence> persistence_;
    std::unique_ptr<FilterAutomation> automation_;
    std::shared_ptr<SliceExecutor> slicePool_;  // the filter's own, or the process's shared one
    bool sharedThreads_ = false;
    HostOptions hostOptions_;
};

}  // namespace zk
