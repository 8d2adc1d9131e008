#pragma once
// `zkefx studio`: the command-line half. main() adds the subcommand before
// parsing and runs it when it was chosen.

#include <memory>

namespace CLI {
class App;
}

namespace zk::studio {

class StudioCommand {
  public:
    virtual ~StudioCommand() = default;
    virtual bool selected() const = 0;
    // Serves until interrupted (SIGINT, SIGTERM); answers the exit status.
    // Throws cli::UsageError, host::UsageError and failures like the other commands.
    virtual int run() = 0;
};

std::unique_ptr<StudioCommand> addStudioCommand(CLI::App& app);

}  // namespace zk::studio
