// xldriver: works a running Windows program from a second process, one command per line, for the end-to-end
// tests. Staying up between commands keeps each under a few milliseconds (a fresh Wine start costs far more).
#include <windows.h>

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

    Target target;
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
            command->second(target, args, reply);
            writeLine(reply.finish());
        } catch (const std::exception& e) {
            writeLine(failureLine(e.what()));
        }
    }
    return 0;
}
