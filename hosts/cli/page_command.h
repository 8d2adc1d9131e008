#pragma once
// `zkefx page NAME [--about] [--input WxH] [--set P=V]... [ACTION]... [--json]`:
// the filter's property frame, headless. The filter is made as a render makes
// it (the user's stored settings loaded, nothing stored unless --commit), its
// input connected at W × H when asked, the puts made, the frame opened on the
// filter's page list with its property page (or About page) shown; then the
// actions are carried out in order and the state printed.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/cli/command.h"
#include "hosts/cli/effect_stage.h"
#include "hosts/common/page_session.h"

namespace zk::cli {

struct PageJob {
    std::string effect;  // the filter's host name ("maze")
    bool about = false;
    std::optional<std::pair<int32_t, int32_t>> input;
    std::vector<PropertyStep> puts;
    std::vector<host::PageAction> actions;
    bool json = false;
    bool commit = false;
};

// The action of one option: "--click" with "183", "--type" with "112=5" ...
// (flags such as "--ok" with an empty value). Throws UsageError.
host::PageAction parsePageAction(const std::string& option, const std::string& value);

// Throws UsageError (an action the page cannot take) or Failure.
void runPage(const PageJob& job);

// The `page` subcommand on the command line: its options, then the job they
// ask for once parsed.
class PageCommand final : public Command {
  public:
    explicit PageCommand(CLI::App& app);
    bool chosen() const override { return command_->parsed(); }
    // Builds the job from the parsed options (actions in command-line order) and runs it.
    int run() override;

  private:
    CLI::App* command_;
    std::string effect_;
    std::string input_;
    std::vector<std::string> sets_;
    std::vector<std::string> values_[9];  // one per action option with a value
    int pressed_[3] = {};  // --apply, --ok, --cancel (their order comes from the parse)
    PageJob job_;
};

}  // namespace zk::cli
