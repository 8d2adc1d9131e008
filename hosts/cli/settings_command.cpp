#include "hosts/cli/settings_command.h"

#include <cstdio>

#include "filters/stores/registry_store.h"
#include "filters/transform/effect_filter.h"
#include "hosts/cli/automation_calls.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/registry_report.h"
#include "platform/win/registry.h"

namespace zk::cli {
namespace {

// A filter object that stores only what the command asks it to: its commit at
// destruction is off.
struct QuietFilter {
    ComPtr<IBaseFilter> object;
    ComPtr<IDispatch> dispatch;
    ComPtr<IDispatch> common;

    explicit QuietFilter(const FilterClass& entry) {
        const std::string name(entry.descriptor.cliName);
        HRESULT hr = S_OK;
        object = EffectFilter::Create(entry, &hr);
        if (!object) throw Failure("cannot create the " + name + " filter: " + hresultHex(hr));
        static_cast<EffectFilter*>(object.get())->persistence().setCommitOnDestroy(false);
        dispatch = dispatchOf(object.get(), name);
        common = commonDispatchOf(object.get(), name);
    }
};

void call(AutomationCall request, const std::string& what) {
    const HRESULT hr = invoke(request);
    if (FAILED(hr)) throw Failure(what + " failed (" + hresultHex(hr) + ")");
}

// A string argument borrowed by a call made while `text` lives.
VARIANT stringArgument(const com::Bstr& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();
    return v;
}

void show(const FilterClass& entry, QuietFilter& filter) {
    const FilterDescriptor& d = entry.descriptor;
    const std::string keyPath = registryKeyPath(d);
    win::RegistryKey key;
    const bool stored = key.open(win::RegistryRoot::CurrentUser, keyPath) == win::ERROR_SUCCESS;
    std::printf("%s\n", std::string(d.displayName).c_str());
    std::printf("Stored under %s in %s%s\n\n", keyPath.c_str(),
                win::hiveFile(win::RegistryRoot::CurrentUser).c_str(),
                stored ? "" : " (nothing stored: every value is the default)");
    for (const SettingDef& s : d.settings) {
        VARIANT value;
        VariantInit(&value);
        AutomationCall get = propertyGet(*filter.dispatch, s.dispid);
        const HRESULT hr = invoke(get, &value);
        if (FAILED(hr))
            throw Failure("reading " + std::string(s.property) + " failed (" + hresultHex(hr) +
                          ")");
        std::string text;
        if (value.vt == VT_BOOL)
            text = value.boolVal ? "true" : "false";
        else
            text = std::to_string(value.lVal);
        VariantClear(&value);
        uint32_t size = 0;
        const bool has =
            stored && key.queryValue(s.registryName, nullptr, nullptr, &size) == win::ERROR_SUCCESS;
        std::printf("  %-20s %-12s %s\n", std::string(s.property).c_str(), text.c_str(),
                    has ? "stored" : "default");
    }
}

}  // namespace

void runSettings(const SettingsJob& job) {
    const FilterClass& entry = *job.entry;
    const std::string name(entry.descriptor.cliName);
    const bool takesFile = job.action == "export" || job.action == "import";
    if (takesFile && !job.file) throw UsageError("settings " + job.action + " needs a FILE");
    if (!takesFile && job.file)
        throw UsageError("settings " + job.action + " takes no FILE (" + *job.file + ")");
    if (!job.puts.empty() && job.action != "commit" && job.action != "export")
        throw UsageError("--set goes with settings commit or export");

    if (job.action == "reset") {
        const int32_t rc = removeFromRegistry(entry.descriptor);
        throwIfCommitFailed("removing the stored settings of " + name);
        if (rc != win::ERROR_SUCCESS && rc != win::ERROR_FILE_NOT_FOUND)
            throw Failure("removing the stored settings of " + name + " failed (error " +
                          std::to_string(rc) + ")");
        std::printf("%s: %s\n", name.c_str(),
                    rc == win::ERROR_SUCCESS ? "stored settings removed" : "nothing was stored");
        return;
    }

    // A new filter loads the user's stored settings, as every filter object does.
    QuietFilter filter(entry);
    for (const PropertyStep& put : job.puts) {
        AutomationCall request = propertyPut(*filter.dispatch, name, put);
        call(request, name + ": " + request.what);
    }
    if (job.action == "show") {
        show(entry, filter);
    } else if (job.action == "export") {
        const com::Bstr file(*job.file);
        call(methodCall(*filter.common, name, "ExportSettings", {stringArgument(file)}),
             "exporting the settings of " + name + " to " + *job.file);
    } else if (job.action == "import") {
        requireReadableFile(*job.file);
        const com::Bstr file(*job.file);
        call(methodCall(*filter.common, name, "ImportSettings", {stringArgument(file)}),
             "importing " + *job.file + " into " + name);
        call(methodCall(*filter.common, name, "CommitSettings", {}),
             "storing the settings of " + name);
        throwIfCommitFailed("storing the settings of " + name);
    } else if (job.action == "commit") {
        call(methodCall(*filter.common, name, "CommitSettings", {}),
             "storing the settings of " + name);
        throwIfCommitFailed("storing the settings of " + name);
    } else {
        throw UsageError("unknown settings action " + job.action);
    }
}

}  // namespace zk::cli
