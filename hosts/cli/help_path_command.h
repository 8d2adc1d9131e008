#pragma once
// `zkefx help-path set DIR... | clear | show`: the machine's help path, the
// directories where F1 on a property page looks for help files.

#include <string>
#include <vector>

#include "hosts/cli/command.h"

namespace zk::cli {

struct HelpPathJob {
    std::string action;                    // set, clear or show
    std::vector<std::string> directories;  // set: in search order
};

inline constexpr const char* kHelpPathActions[] = {"set", "clear", "show"};

// set: the directories (made absolute) stored as the help path; clear: the help
// path removed; show: the stored list, one directory a line, and where the hive
// is. Throws UsageError or Failure.
void runHelpPath(const HelpPathJob& job);

// The `help-path` subcommand on the command line.
class HelpPathCommand final : public Command {
  public:
    explicit HelpPathCommand(CLI::App& app);
    bool chosen() const override { return command_->parsed(); }
    int run() override {
        runHelpPath(job_);
        return 0;
    }

  private:
    CLI::App* command_;
    HelpPathJob job_;
};

}  // namespace zk::cli
