/*
 * Runs one command line from its arguments to the text and exit code to be printed. Usage errors,
 * help, version and missing administrator rights are answered before any verb starts. Otherwise
 * dispatch runs the verb's routine against the environment's services, with threads wrapped so
 * that workers can be waited for. Message boxes and faults gather in the model meanwhile and are
 * read back after the workers have ended and the release routine has run. print then makes either
 * one JSON document or plain lines of it all.
 */
#include "console/run.h"

#include <cfenv>

#include "app/fault.h"
#include "console/verbs.h"

namespace xl::console {

namespace {

Outcome dispatch(const Command& command, Session& session) {
    switch (command.verb) {
        case Verb::Info:
            return runInfo(session);
        case Verb::ServicesOptimise:
            // The dry run is a separate routine here, whereas runClean is handed the command and
            // reads dryRun itself.
            return command.dryRun ? runOptimiseDryRun(session) : runOptimise(session);
        case Verb::ServicesRestore:
            return runRestore(session);
        case Verb::ServicesRecord:
            return runRecord(session);
        case Verb::Clean:
            return runClean(session, command);
        case Verb::IconsRepair:
            return runIconRepair(session, command);
        case Verb::UpdatesScan:
            return runUpdateScan(session);
        case Verb::UpdatesInstall:
            return runUpdateInstall(session, command);
        // runConsole answers these two before it dispatches; reaching them here would give an
        // empty outcome.
        case Verb::Help:
        case Verb::Version:
            break;
    }
    return {};
}

// Keeps a box on one output line: each "\r" and "\n" becomes a blank, so a "\r\n" leaves two. The
// title and its separating blank appear only when the box has a title.
std::string messageLine(const MessageRecord& box) {
    std::string text = box.text;
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return "消息：" + (box.title.empty() ? std::string{} : box.title + " ") + text;
}

Printed print(const Command& command, std::string_view version, Outcome outcome,
              const std::vector<MessageRecord>& boxes, const std::vector<FaultRecord>& faults) {
    Printed printed;
    printed.exitCode = outcome.exitCode;
    // In JSON the faults go into the document and err stays empty, so standard output is one
    // object to parse. The outcome's text lines are not used; a verb has to put whatever JSON
    // readers need into result.
    if (command.json) {
        Json document = Json::object();
        document.set("program", "xiuling-cli");
        document.set("version", version);
        document.set("verb", verbName(command.verb));
        document.set("exitCode", outcome.exitCode);
        document.set("result", std::move(outcome.result));
        Json messages = Json::array();
        for (const MessageRecord& box : boxes) {
            Json m = Json::object();
            m.set("text", box.text);
            m.set("title", box.title);
            m.set("answer", box.answer);
            messages.push(std::move(m));
        }
        document.set("messages", std::move(messages));
        Json faultList = Json::array();
        for (const FaultRecord& f : faults) {
            Json item = Json::object();
            item.set("place", f.place);
            item.set("reason", f.reason);
            faultList.push(std::move(item));
        }
        document.set("faults", std::move(faultList));
        printed.out = document.dump() + "\n";
        return printed;
    }
    for (const std::string& line : outcome.lines) printed.out += line + "\n";
    for (const MessageRecord& box : boxes) printed.out += messageLine(box) + "\n";
    for (const FaultRecord& f : faults) printed.err += "程序内部错误（" + f.place + "）：" + f.reason + "\n";
    return printed;
}

}  // namespace

Printed runConsole(std::span<const std::string> arguments, Environment& environment) {
    // Round to nearest, every floating-point exception masked: as the window program runs its routines.
    std::fesetenv(FE_DFL_ENV);

    const std::variant<Command, UsageError> parsed = parseArguments(arguments);
    // With no Command to consult, a usage error is plain text on standard error, even if JSON was
    // asked for.
    if (const UsageError* error = std::get_if<UsageError>(&parsed))
        return {kExitUsage, "", "xiuling-cli: " + error->message + "\n"};
    Command command = std::get<Command>(parsed);
    // Only a list that was named is resolved; an empty path stays empty.
    if (!command.list.empty()) command.list = environment.fullPath(command.list);
    if (command.verb == Verb::Help) return {kExitDone, std::string(helpText()), ""};
    if (command.verb == Verb::Version)
        return {kExitDone, "xiuling-cli " + std::string(environment.version) + "\n", ""};

    // Checked before the threads, state and verb exist, so the statement that nothing was changed
    // holds. The refusal goes through print, so a JSON caller still gets a document, with
    // "needsAdministrator" under result.
    if (changesMachine(command) && !environment.isAdministrator()) {
        Outcome outcome;
        outcome.exitCode = kExitNeedsAdmin;
        outcome.result.set("error", "needsAdministrator");
        outcome.lines.push_back(std::string(verbName(command.verb)) +
                                " 会更改系统设置，需要管理员权限：请以管理员身份运行。没有做任何更改。");
        return print(command, environment.version, std::move(outcome), {}, {});
    }

    Host& services = environment.host;
    WaitingThreads threads(services.threads);
    // The same services in the same order, except for threads: routines that start workers through
    // this host use the wrapper that is waited on below. The initialisers are positional and must
    // follow Host's member order.
    Host host{services.window,         services.controls, services.dialogs,   services.files,
              services.database,       services.registry, services.processes, services.system,
              services.automation,     services.wmi,      services.internet,  threads,
              services.serviceManager, services.profiles};
    ProgramState state;
    // The callback refers to the local state, so it has to run before this function returns;
    // endProcess below sees to that.
    environment.model.registerRelease([&state] { state.release(); });
    Session session{host, environment.model, threads, state};
    Outcome outcome;
    if (environment.progress != nullptr && !command.quiet)
        environment.model.setProgressSink(environment.progress);
    try {
        // If this throws, outcome is still the empty one, and the verb's name and the exception's
        // text reach the output through the fault list.
        outcome = dispatch(command, session);
    } catch (...) {
        // A routine's failure ends the verb, not the program unreported: the output says where.
        environment.model.reportFault(verbName(command.verb), currentExceptionText());
        outcome.exitCode = kExitCannotRun;
    }
    // A worker still running would write into state that is about to go.
    threads.waitForWorkers();
    // Detached only once the workers have stopped, because the sink must not change while a
    // routine runs. end follows, so no late write can redraw the line it wipes.
    environment.model.setProgressSink(nullptr);
    if (environment.progress != nullptr) environment.progress->end();
    environment.model.endProcess(outcome.exitCode);

    // Read after endProcess, so that a fault reported during the release is included.
    const std::vector<FaultRecord> faults = environment.model.faults();
    // A fault turns only a "done" code into kExitSomeFailed; a more specific one, such as
    // kExitCannotRun from the handler above, is kept.
    if (!faults.empty() && outcome.exitCode == kExitDone) outcome.exitCode = kExitSomeFailed;
    return print(command, environment.version, std::move(outcome), environment.model.messages(), faults);
}

}  // namespace xl::console
