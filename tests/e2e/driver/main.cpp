// xldriver: works a running Windows program from a second process, one command per line, for the end-to-end
// tests. Staying up between commands keeps each under a few milliseconds (a fresh Wine start costs far more).
#include <windows.h>

#include <map>

#include "commands.h"

using namespace xldriver;

int wmain() {
    CommandTable table;
    addProcessCommands(table);
    addWindowCommands(table);
    addListCommands(table);
    addTreeCommands(table);
    addDialogCommands(table);
    addRegistryCommands(table);
    addMenuCommands(table);

    // One target per program started (by process id); commands work on the current one. `launch` adds a
    // target and makes it current, `select <pid>` returns to an earlier one. Timeouts carry over to new
    // targets.
    std::map<DWORD, Target> targets;
    Target unlaunched;  // for a program found by its window title alone
    Target* current = &unlaunched;
    LineReader reader;
    std::string line;
    while (reader.next(line)) {
        if (line.empty()) continue;
        Args args = parseRequest(line);
        if (args.name() == "quit") {
            writeLine(Reply().finish());
            break;
        }
        auto command = table.find(args.name());
        if (command == table.end()) {
            writeLine(failureLine("unknown command: " + args.name()));
            continue;
        }
        try {
            Reply reply;
            if (args.name() == "select") {
                auto found = targets.find(static_cast<DWORD>(args.number(0)));
                if (found == targets.end()) throw Failure("no program with process id " + args.text(0));
                current = &found->second;
            } else if (args.name() == "launch") {
                Target next;
                next.lookupTimeoutMs = current->lookupTimeoutMs;
                next.sendTimeoutMs = current->sendTimeoutMs;
                command->second(next, args, reply);
                DWORD pid = next.pid();
                targets.erase(pid);  // a process id used again by a new process
                current = &targets.emplace(pid, std::move(next)).first->second;
            } else {
                command->second(*current, args, reply);
            }
            writeLine(reply.finish());
        } catch (const std::exception& e) {
            writeLine(failureLine(e.what()));
        }
    }
    return 0;
}
