#pragma once
// `zkefx register [--user] [--module PATH]`, `zkefx unregister [--user]
// [--module PATH]`, `zkefx classes` and `zkefx list --registered`: the module's
// self-registration, run through its own entry points, and what is registered.
// Without --module, register uses the module installed beside zkefx, and
// unregister the module registered (when its file is still there) or that one.

#include <string>

#include "hosts/cli/command.h"

namespace zk::cli {

class RegisterCommands final : public Command {
  public:
    // Adds the commands to the command line.
    explicit RegisterCommands(CommandLine& line);
    bool chosen() const override;
    // Runs the command the parsed command line names. Throws UsageError or Failure.
    int run() override;

  private:
    CLI::App* register_ = nullptr;
    CLI::App* unregister_ = nullptr;
    CLI::App* classes_ = nullptr;
    bool user_ = false;
    std::string module_;
};

// `zkefx list --registered`: the filters registered in the standard filter
// category and in "ZRVP Video Processors".
void listRegistered();

}  // namespace zk::cli
