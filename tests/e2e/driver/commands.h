// The driver's commands, grouped by what they touch. Each reads its arguments and fills the answer's fields;
// a command that cannot be carried out throws Failure.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "protocol.h"
#include "target.h"

namespace xldriver {

using Command = void (*)(Target& target, const Args& args, Reply& reply);
using CommandTable = std::map<std::string, Command, std::less<>>;

void addProcessCommands(CommandTable& table);   // launch, wait_exit, kill, timeouts, ping, held files
void addWindowCommands(CommandTable& table);    // wait_window, info, controls, click, pages, close
void addListCommands(CommandTable& table);      // list box, report list, progress bar
void addTreeCommands(CommandTable& table);      // tree items
void addDialogCommands(CommandTable& table);    // message boxes
void addRegistryCommands(CommandTable& table);  // HKEY_CURRENT_USER values
void addMenuCommands(CommandTable& table);      // popup menus, the save dialog, the clipboard

// The 32-bit identifier argument i.
inline std::uint32_t idArg(const Args& args, std::size_t i) {
    return static_cast<std::uint32_t>(args.number(i));
}

}  // namespace xldriver
