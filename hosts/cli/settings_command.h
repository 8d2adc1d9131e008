#pragma once
// `zkefx settings ACTION --effect NAME [FILE]`: the current user's stored settings
// of one filter, through a filter object's common interface (the registry and
// INI stores behind LoadSettings, CommitSettings, ExportSettings, ImportSettings).

#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/effect_stage.h"
#include "module/catalog.h"

namespace zk::cli {

struct SettingsJob {
    std::string action;  // show, export, import, commit or reset
    const catalog::Filter* entry = nullptr;
    std::optional<std::string> file;  // the INI file of export and import
    std::vector<PropertyStep> puts;   // commit and export: puts before the store call
};

inline constexpr const char* kSettingsActions[] = {"show", "export", "import", "commit", "reset"};

// show: each property's value as a new filter starts with it, and whether the
//       user's registry holds it;
// export FILE: those values (after any puts) to an INI file;
// import FILE: an INI file's values through the puts, then committed;
// commit: the stored values (after any puts) committed, missing ones as defaults;
// reset: the filter's stored values removed (new filters start from the defaults).
// Throws UsageError or Failure.
void runSettings(const SettingsJob& job);

}  // namespace zk::cli
