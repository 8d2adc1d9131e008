#pragma once
// `zkefx register [--user] [--module PATH]`, `zkefx unregister [--user]
// [--module PATH]`, `zkefx classes` and `zkefx list --registered`: the module's
// self-registration, run through its own entry points, and what is registered.

#include <CLI/CLI.hpp>
#include <string>

namespace zk::cli {

// The module the command uses when no --module is given: the one installed
// beside the program (bin/../lib, or the build tree's lib/). Empty when none.
std::string moduleBesideProgram();

class RegisterCommands {
  public:
    // Adds the commands to `app` and the --registered flag to `list`.
    RegisterCommands(CLI::App& app, CLI::App& list);
    // Runs the command the parsed command line names; false when it names none
    // of these. Throws UsageError or Failure.
    bool run();

  private:
    CLI::App* register_ = nullptr;
    CLI::App* unregister_ = nullptr;
    CLI::App* classes_ = nullptr;
    CLI::App* list_ = nullptr;
    bool user_ = false;
    bool registered_ = false;
    std::string module_;
};

}  // namespace zk::cli
