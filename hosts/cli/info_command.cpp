// `zkefx info NAME`: one filter described.

#include "hosts/cli/commands.h"
#include "hosts/cli/filter_info.h"

namespace zk::cli {
namespace {

class InfoCommand final : public Command {
  public:
    explicit InfoCommand(CommandLine& line) {
        command_ = line.app.add_subcommand(
            "info",
            "Describe a filter: its interface and every property with DISPID, type, default "
            "and valid values");
        command_->add_option("NAME", name_, "Effect name, as in zkefx list")->required();
    }

    bool chosen() const override { return command_->parsed(); }

    int run() override {
        printFilterInfo(requireEffect(name_));
        return 0;
    }

  private:
    CLI::App* command_ = nullptr;
    std::string name_;
};

}  // namespace

std::unique_ptr<Command> addInfoCommand(CommandLine& line) {
    return std::make_unique<InfoCommand>(line);
}

}  // namespace zk::cli
