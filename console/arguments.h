// The console program's command line: a verb, its options, and what is wrong with a line that is not one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace xl::console {

enum class Verb {
    Help,
    Version,
    Info,
    ServicesOptimise,
    ServicesRestore,
    ServicesRecord,
    Clean,
    IconsRepair,
    UpdatesScan,
    UpdatesInstall,
};

struct Command {
    Verb verb = Verb::Help;
    bool json = false;
    bool quiet = false;            // no progress on standard error
    bool dryRun = false;           // services optimise, clean
    std::string list;              // clean: the list file to use instead of the one beside the program
    bool allUsers = false;         // clean: every profile's per-user places
    std::string user;              // clean, icons repair: the account (name or SID) to act for
    bool all = false;              // updates install
    std::vector<std::string> ids;  // updates install, in the order given
};

// A command line that is no command: one line that says why.
struct UsageError {
    std::string message;
};

// `arguments` without the program's name, UTF-8. --help anywhere asks for the help text.
std::variant<Command, UsageError> parseArguments(std::span<const std::string> arguments);

// True for the verbs that change the machine (and so need administrator rights) as this command runs them.
bool changesMachine(const Command& command);

// The verb's words as typed ("services optimise"), for output.
std::string_view verbName(Verb verb);

// What --help prints.
std::string_view helpText();

}  // namespace xl::console
