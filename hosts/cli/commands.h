#pragma once
// The command's own subcommands, each in its own file; main.cpp lists them in
// the order `zkefx --help` shows them.

#include "hosts/cli/command.h"

namespace zk::cli {

std::unique_ptr<Command> addRenderCommand(CommandLine& line);
std::unique_ptr<Command> addDemoCommand(CommandLine& line);
std::unique_ptr<Command> addListCommand(CommandLine& line);
// register, unregister and classes.
std::unique_ptr<Command> addRegisterCommands(CommandLine& line);
std::unique_ptr<Command> addInfoCommand(CommandLine& line);
std::unique_ptr<Command> addBenchCommand(CommandLine& line);
std::unique_ptr<Command> addSettingsCommand(CommandLine& line);
std::unique_ptr<Command> addPageCommand(CommandLine& line);
std::unique_ptr<Command> addHelpPathCommand(CommandLine& line);

}  // namespace zk::cli
