#include "commands.h"

#include <vector>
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

// Files the driver holds open, as another program might while the one under test works on them.
std::vector<HANDLE>& heldFiles() {
    static std::vector<HANDLE> held;
    return held;
}

// hold_file <path>: opens the file and keeps it open, sharing reading, writing and deleting with others (a
// delete then waits for this handle).
void holdFile(Target&, const Args& args, Reply&) {
    HANDLE file = CreateFileW(widen(args.text(0)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw Failure("cannot open " + args.text(0));
    heldFiles().push_back(file);
}

// release_files: closes every file hold_file opened.
void releaseFiles(Target&, const Args&, Reply&) {
    for (HANDLE file : heldFiles()) CloseHandle(file);
    heldFiles().clear();
}

// set_env <name> [<value>]: the variable in the driver's own environment, which every program it launches
// from then on inherits (no value: removed). How a test gives the program another account's environment.
void setEnv(Target&, const Args& args, Reply&) {
    const std::wstring name = widen(args.text(0));
    if (args.count() > 1) {
        ::SetEnvironmentVariableW(name.c_str(), widen(args.text(1)).c_str());
    } else {
        ::SetEnvironmentVariableW(name.c_str(), nullptr);
    }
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
    table["set_env"] = setEnv;
    table["hold_file"] = holdFile;
    table["release_files"] = releaseFiles;
    table["select"] = ping;  // carried out by the loop, which owns the targets
}

}  // namespace xldriver
