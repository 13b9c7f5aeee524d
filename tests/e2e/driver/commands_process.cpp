#include "commands.h"
#include "text.h"

namespace xldriver {
namespace {

void ping(Target&, const Args&, Reply&) {}

// launch <exe> [arguments]: the program runs in its own folder and becomes the current target.
void launch(Target& target, const Args& args, Reply& reply) {
    target.launch(widen(args.text(0)), args.count() > 1 ? widen(args.text(1)) : std::wstring());
    reply.add("pid", static_cast<std::int64_t>(target.pid()));
}

// wait_exit <ms>: {"exited": bool, "code": n}; the code as Windows reports it (0xFFFFFFFF for -1).
void waitExit(Target& target, const Args& args, Reply& reply) {
    DWORD code = 0;
    bool exited = target.waitExit(static_cast<DWORD>(args.number(0, 0)), code);
    reply.add("exited", exited);
    if (exited) reply.add("code", static_cast<std::int64_t>(code));
}

// kill: ends the program at once (for clean-up after a failed test).
void kill(Target& target, const Args&, Reply& reply) {
    if (!target.process()) throw Failure("no program process");
    DWORD code = 0;
    if (!target.waitExit(0, code)) {
        TerminateProcess(target.process(), 1);
        target.waitExit(5000, code);
    }
    reply.add("code", static_cast<std::int64_t>(code));
}

// timeouts <control lookup ms> [<message answer ms>]
void timeouts(Target& target, const Args& args, Reply&) {
    target.lookupTimeoutMs = args.number(0);
    target.sendTimeoutMs = static_cast<DWORD>(args.number(1, target.sendTimeoutMs));
}

}  // namespace

void addProcessCommands(CommandTable& table) {
    table["ping"] = ping;
    table["launch"] = launch;
    table["wait_exit"] = waitExit;
    table["kill"] = kill;
    table["timeouts"] = timeouts;
    table["select"] = ping;  // carried out by the loop, which owns the targets
}

}  // namespace xldriver
