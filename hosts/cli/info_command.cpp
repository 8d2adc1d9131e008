// `zkefx info NAME`: one filter described.

#include "hosts/cli/commands.h"
#include "hosts/cli/filter_info.h"
#include "hosts/cli/plugin_tables.h"

namespace zk::cli {
namespace {

// CLI11 writes the parsed values straight into name_, frei0r_ and gstreamer_, which the
// constructor binds by reference, so the object must stay where it was built until run() has used
// them.
class InfoCommand final : public Command {
  public:
    explicit InfoCommand(CommandLine& line) {
        command_ = line.app.add_subcommand(
            "info",
            "Describe a filter: its interface and every property with DISPID, type, default "
            "and valid values");
        command_->add_option("NAME", name_, "Effect name, as in zkefx list")->required();
        // The option is kept so that --gstreamer can exclude it: giving both flags is a parse
        // error, and run() may test them in either order.
        CLI::Option* frei0r = command_->add_flag(
            "--frei0r", frei0r_,
            "The frei0r plugin's parameters instead: type, default and meaning, in "
            "filter_params order");
        command_
            ->add_flag("--gstreamer", gstreamer_,
                       "The GStreamer element's properties instead: type, default and "
                       "values")
            ->excludes(frei0r);
    }

    bool chosen() const override { return command_->parsed(); }

    int run() override {
        // The name is looked up once, ahead of the choice of table, so one entry serves whichever
        // printer follows.
        const catalog::Filter& entry = requireEffect(name_);
        if (frei0r_)
            printFrei0rTable(entry);
        else if (gstreamer_)
            printElementTable(entry);
        else
            printFilterInfo(entry);
        return 0;
    }

  private:
    CLI::App* command_ = nullptr;
    std::string name_;
    bool frei0r_ = false;
    bool gstreamer_ = false;
};

}  // namespace

std::unique_ptr<Command> addInfoCommand(CommandLine& line) {
    return std::make_unique<InfoCommand>(line);
}

}  // namespace zk::cli
