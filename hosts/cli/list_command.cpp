// `zkefx list [--settings | --registered]`: the effects of the pack, or the
// filters registered in the filter categories.

#include <cstdio>
#include <map>

#include "core/colorref.h"
#include "hosts/cli/commands.h"
#include "hosts/cli/register_command.h"

namespace zk::cli {
namespace {

// With settings, an effect's line is followed by one indented line per setting; an integer with
// default 5 and a range of 0 to 10 ends "integer  default 5, 0 .. 10".
void listEffects(bool withSettings) {
    // at() throws for a type without an entry here, so a new SettingType needs one; colours are
    // named apart and do not reach the map.
    static const std::map<SettingType, const char*> kTypeNames = {
        {SettingType::Bool, "boolean"}, {SettingType::Int, "integer"}, {SettingType::Enum, "enum"}};
    for (const catalog::Filter& entry : catalog::filters()) {
        const FilterDescriptor& d = entry.descriptor;
        // The std::string temporaries give printf terminated text and last until the call returns.
        std::printf("%-12s %s\n", std::string(d.hostName).c_str(),
                    std::string(d.displayName).c_str());
        if (!withSettings) continue;
        for (const SettingDef& s : d.settings) {
            const std::string value =
                s.isColour() ? colourText(s.defaultValue) : std::to_string(s.defaultValue);
            std::printf("    %-22s %-8s default %s", std::string(s.property).c_str(),
                        s.isColour() ? "colour" : kTypeNames.at(s.type), value.c_str());
            // Bounds are printed just for settings under the Range rule; for others lo and hi are
            // left out.
            if (s.put == PutRule::Range) std::printf(", %d .. %d", s.lo, s.hi);
            std::printf("\n");
        }
    }
}

class ListCommand final : public Command {
  public:
    explicit ListCommand(CommandLine& line) {
        command_ = line.app.add_subcommand("list", "List the effects");
        command_->add_flag("--settings", withSettings_, "Also list each effect's settings");
        // run() tests this flag first, so --settings has no effect beside it.
        command_->add_flag("--registered", registered_,
                           "List the filters registered in the standard filter category and in "
                           "\"ZRVP Video Processors\"");
    }

    bool chosen() const override { return command_->parsed(); }

    int run() override {
        if (registered_)
            listRegistered();
        else
            listEffects(withSettings_);
        return 0;
    }

  private:
    CLI::App* command_ = nullptr;
    bool withSettings_ = false;
    bool registered_ = false;
};

}  // namespace

std::unique_ptr<Command> addListCommand(CommandLine& line) {
    return std::make_unique<ListCommand>(line);
}

}  // namespace zk::cli
