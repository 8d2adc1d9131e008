#pragma once
// One filter of a host's chain as HostFilter: its interfaces, found once by
// QueryInterface, and the typed calls made on them as any automation client
// makes them (members by DISPID or by name, through Invoke).

#include "filters/automation/interfaces.h"
#include "filters/transform/host_options.h"
#include "hosts/common/host_graph.h"

namespace zk::host {

class PackFilter final : public HostFilter {
  public:
    // The filter's class identifier comes from IPersist; the class must be one
    // of the module's class table. Throws HostFailure.
    explicit PackFilter(ComPtr<IBaseFilter> filter);

    const CLSID& classId() const override { return classId_; }
    const FilterDescriptor& descriptor() const override { return *descriptor_; }
    IBaseFilter* filter() const override { return filter_.get(); }
    IDispatch* automation() const override { return automation_.get(); }
    IDispatch* common() const override { return common_.get(); }
    IZKHostOptions& options() const { return *options_; }

    void put(std::string_view property, std::string_view text) override;
    void put(std::string_view property, int32_t value) override;
    int32_t get(std::string_view property) const override;
    void put(const SettingDef& setting, int32_t value) override;
    int32_t get(const SettingDef& setting) const override;
    bool takesMap() const override;
    void setMap(ConstFrameView map) override;
    std::vector<std::string> importSettings(const std::string& iniPath) override;
    void exportSettings(const std::string& iniPath) override;
    void commitSettings() override;

  private:
    const SettingDef& setting(std::string_view property) const;
    // Calls IZKMCommon's method `name` with `args` (Invoke's order) and throws
    // HostFailure naming `what` when it fails.
    void callCommon(const char* name, std::vector<VARIANT> args, const std::string& what);

    ComPtr<IBaseFilter> filter_;
    CLSID classId_{};
    const FilterDescriptor* descriptor_ = nullptr;
    ComPtr<IDispatch> automation_;
    ComPtr<IDispatch> common_;
    ComPtr<IZKHostOptions> options_;
};

// "0x80004005".
std::string hresultHex(HRESULT hr);

}  // namespace zk::host
