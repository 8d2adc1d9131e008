/*
 * Adds the settings subcommand and carries out its actions on one filter's stored settings. The
 * command object collects the arguments while the line is parsed, and run turns them into a job
 * for runSettings. That function first refuses arguments that do not fit the action, then either
 * removes the stored values or builds a filter, applies the puts and shows, exports, imports or
 * commits. Failures leave as exceptions, so run returns 0 only when the action went through.
 */
#include "hosts/cli/settings_command.h"

#include <cstdio>

#include "core/colorref.h"
#include "core/settings_table.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/commands.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/registry_report.h"
#include "hosts/cli/setting_puts.h"
#include "hosts/common/host_graph.h"
#include "hosts/common/stored_settings.h"
#include "platform/win/registry.h"

namespace zk::cli {
namespace {

void show(const FilterDescriptor& d, const host::HostFilter& filter) {
    const std::string keyPath = registryKeyPath(d);
    win::RegistryKey key;
    // A key that does not open is no error here: each property is then listed as a default.
    const bool stored = key.open(win::RegistryRoot::CurrentUser, keyPath) == win::ERROR_SUCCESS;
    std::printf("%s\n", std::string(d.displayName).c_str());
    std::printf("Stored under %s in %s%s\n\n", keyPath.c_str(),
                win::hiveFile(win::RegistryRoot::CurrentUser).c_str(),
                stored ? "" : " (nothing stored: every value is the default)");
    for (const SettingDef& s : d.settings) {
        const int32_t value = filter.get(s.property);
        const std::string text = s.type == SettingType::Bool ? (value ? "true" : "false")
                                 : s.isColour()              ? colourText(value)
                                                             : std::to_string(value);
        // The query passes no data buffer because only its result matters: success means a value
        // of that name exists. A stored value that equals the default is therefore still listed as
        // "stored".
        uint32_t size = 0;
        const bool has =
            stored && key.queryValue(s.registryName, nullptr, nullptr, &size) == win::ERROR_SUCCESS;
        std::printf("  %-20s %-12s %s\n", std::string(s.property).c_str(), text.c_str(),
                    has ? "stored" : "default");
    }
}

}  // namespace

void runSettings(const SettingsJob& job) {
    const catalog::Filter& entry = *job.entry;
    const std::string name(entry.descriptor.hostName);
    const bool takesFile = job.action == "export" || job.action == "import";
    // These checks come before the registry or a filter is touched, so a command with unfitting
    // arguments changes nothing.
    if (takesFile && !job.file) throw UsageError("settings " + job.action + " needs a FILE");
    if (!takesFile && job.file)
        throw UsageError("settings " + job.action + " takes no FILE (" + *job.file + ")");
    if (!job.puts.empty() && job.action != "commit" && job.action != "export")
        throw UsageError("--set goes with settings commit or export");

    // Reset is handled before a filter is built, since it needs only the descriptor, and it
    // returns early.
    if (job.action == "reset") {
        const int32_t rc = removeFromRegistry(entry.descriptor);
        throwIfCommitFailed("removing the stored settings of " + name);
        // A missing key counts as success with another message, so a second reset in a row does
        // not fail.
        if (rc != win::ERROR_SUCCESS && rc != win::ERROR_FILE_NOT_FOUND)
            throw Failure("removing the stored settings of " + name +
                          " failed: " + describeRegistryError(rc));
        std::printf("%s: %s\n", name.c_str(),
                    rc == win::ERROR_SUCCESS ? "stored settings removed" : "nothing was stored");
        return;
    }

    // A new filter loads the user's stored settings, as every filter object does;
    // it stores only what the command asks it to.
    std::unique_ptr<host::HostGraph> graph = host::HostGraph::create();
    host::HostFilter& filter = graph->add(entry.ids.filter);
    // Puts run in command-line order and before the action. The check above leaves the list empty
    // for show and import, so only commit and export see changed values.
    for (const PropertyStep& put : job.puts)
        putSetting(filter, resolveSetting(filter.descriptor(), put.property, put.value));
    if (job.action == "show") {
        show(entry.descriptor, filter);
    } else if (job.action == "export") {
        // Export makes no commit call, so the puts are meant for the file alone.
        filter.exportSettings(*job.file);
    } else if (job.action == "import") {
        // The import comes before the commit, which then stores what the filter holds after
        // reading the file.
        warnAboutKeptSettings(name, *job.file, filter.importSettings(*job.file));
        filter.commitSettings();
        throwIfCommitFailed("storing the settings of " + name);
    } else if (job.action == "commit") {
        filter.commitSettings();
        throwIfCommitFailed("storing the settings of " + name);
    } else {
        // The parser already limits ACTION to the known names; this guards callers that fill in a
        // job themselves.
        throw UsageError("unknown settings action " + job.action);
    }
}

}  // namespace zk::cli

namespace zk::cli {
namespace {

class SettingsCommand final : public Command {
  public:
    // The options are bound to members of this object, and parsing writes into them later. The
    // object must therefore stay at one address until the line is parsed.
    explicit SettingsCommand(CommandLine& line) {
        command_ = line.app.add_subcommand(
            "settings",
            "The current user's stored settings of a filter: show, export FILE, import FILE, "
            "commit, reset");
        command_->add_option("ACTION", job_.action, "show, export, import, commit or reset")
            ->required()
            ->check(CLI::IsMember(std::vector<std::string>(std::begin(kSettingsActions),
                                                           std::end(kSettingsActions))));
        command_->add_option("FILE", job_.file, "The INI file of export and import");
        command_->add_option("--effect", effect_, "Effect whose settings to use")->required();
        // Each --set takes exactly one text, so a FILE that follows it is not swallowed, and
        // repeated --set options are all kept in order.
        command_->add_option("--set", sets_, "PROPERTY=VALUE put before commit or export")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    bool chosen() const override { return command_->parsed(); }

    int run() override {
        // The effect name and the puts are resolved only now, after parsing, and before
        // runSettings does any work.
        job_.entry = &requireEffect(effect_);
        for (const std::string& text : sets_) job_.puts.push_back(parseSetting(text));
        runSettings(job_);
        return 0;
    }

  private:
    // Owned by the CLI11 app, not by this object.
    CLI::App* command_ = nullptr;
    std::string effect_;
    std::vector<std::string> sets_;
    SettingsJob job_;
};

}  // namespace

std::unique_ptr<Command> addSettingsCommand(CommandLine& line) {
    return std::make_unique<SettingsCommand>(line);
}

}  // namespace zk::cli
