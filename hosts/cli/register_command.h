#pragma once
// `zkefx register [--user] [--module PATH]`, `zkefx unregister [--user]
// [--module PATH]`, `zkefx classes` and `zkefx list --registered`: the module's
// self-registration, run through its own entry points, and what is registered.
// Without --module, register uses the module installed beside zkefx, and
// unregister the module registered (when its file is still there) or that one.

#include <CLI/CLI.hpp>
#include <string>

namespace zk::cli {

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
