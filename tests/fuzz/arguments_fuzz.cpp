// The console's command line. Every line is a command or a usage error (the result type cannot be both):
// a usage error is one non-empty line that points at --help; a command holds only what its verb takes, and
// written back as arguments it parses to itself again.
//
// The input is the arguments separated by NUL bytes; with the first byte odd each byte picks one word of the
// command line's own vocabulary instead, so verbs and options meet in every order.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "console/arguments.h"
#include "tests/fuzz/check.h"

namespace {

using namespace xl::console;
using xl::fuzz::shown;

// Every argument is quoted by shown, so an empty one appears as "" and the boundaries between
// arguments stay visible.
std::string describe(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& a : arguments) out += shown(a) + " ";
    return out;
}

// The command as a command line: the verb's words, then its options.
std::vector<std::string> written(const Command& c) {
    std::vector<std::string> out;
    const std::string_view name = verbName(c.verb);
    // A verb's name may be two words, which the command line takes as two arguments: "services
    // restore" would become "services" and "restore". Without a blank, substr(0, npos) yields the
    // whole name.
    const std::size_t blank = name.find(' ');
    out.emplace_back(name.substr(0, blank));
    if (blank != std::string_view::npos) out.emplace_back(name.substr(blank + 1));
    if (c.json) out.emplace_back("--json");
    if (c.dryRun) out.emplace_back("--dry-run");
    // The value is joined with "=" so that it stays within one argument, even if it begins with a
    // dash or contains blanks.
    if (!c.list.empty()) out.push_back("--list=" + c.list);
    if (c.all) out.emplace_back("--all");
    // One option per identifier, in the stored order, because same compares the vectors element by
    // element.
    for (const std::string& id : c.ids) out.push_back("--id=" + id);
    return out;
}

// A field added to Command has to be added here and in written, or the round trip will not notice
// when it is lost.
bool same(const Command& a, const Command& b) {
    return a.verb == b.verb && a.json == b.json && a.dryRun == b.dryRun && a.list == b.list &&
           a.all == b.all && a.ids == b.ids;
}

// There are 32 words, so each is chosen by 8 of the 256 byte values. Reordering or adding words
// changes what saved inputs mean.
constexpr std::string_view kWords[] = {
    "info",      "services", "optimise",  "restore",      "record",    "clean",
    "icons",     "repair",   "updates",   "scan",         "install",   "--json",
    "--dry-run", "--list",   "--list=",   "--list=a.edb", "--all",     "--id",
    "--id=",     "--id=KB1", "KB5034441", "C:\\清理.edb", "--version", "--help",
    "-h",        "/?",       "--json=1",  "--",           "-",         "",
    "x",         "--ALL"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (raw.empty()) return 0;
    std::vector<std::string> arguments;
    // The first byte serves only as the mode switch and is not part of any argument.
    if (raw[0] & 1) {
        // For example, byte 0x2B is 43, and 43 % 32 = 11 picks "--json".
        for (char ch : raw.substr(1))
            arguments.emplace_back(kWords[static_cast<unsigned char>(ch) % std::size(kWords)]);
    } else {
        std::string_view rest = raw.substr(1);
        // Adjacent NULs give an empty argument, but a final NUL adds none: "a", NUL, NUL, "b"
        // gives "a", "" and "b", while "a", NUL gives just "a".
        while (!rest.empty()) {
            const std::size_t nul = rest.find('\0');
            arguments.emplace_back(rest.substr(0, nul));
            rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
        }
    }

    const std::variant<Command, UsageError> outcome = parseArguments(arguments);
    // A help word counts at any position, even after an option that expects a value or beside an
    // otherwise invalid argument.
    bool asksForHelp = false;
    for (const std::string& a : arguments)
        asksForHelp = asksForHelp || a == "--help" || a == "-h" || a == "/?";

    if (const UsageError* error = std::get_if<UsageError>(&outcome)) {
        XL_FUZZ_CHECK(!asksForHelp, describe(arguments) + "asks for help, yet: " + error->message);
        // The size test demands some text before the hint, since the hint alone would satisfy
        // ends_with.
        XL_FUZZ_CHECK(error->message.ends_with("（xiuling-cli --help 列出用法）") &&
                          error->message.size() > std::string_view("（xiuling-cli --help 列出用法）").size(),
                      describe(arguments) + ": " + shown(error->message));
        XL_FUZZ_CHECK(error->message.find_first_of("\r\n") == std::string::npos,
                      describe(arguments) + ": " + shown(error->message));
        return 0;
    }

    const Command& command = std::get<Command>(outcome);
    // Checked in both directions: a help word must give Help, and Help must not appear without
    // one, not even for an empty command line.
    XL_FUZZ_CHECK(asksForHelp == (command.verb == Verb::Help), describe(arguments));
    if (command.verb == Verb::Help || command.verb == Verb::Version) {
        XL_FUZZ_CHECK(
            !command.json && !command.dryRun && command.list.empty() && !command.all && command.ids.empty(),
            describe(arguments));
        return 0;
    }
    // Written as an implication: if dryRun is set, the verb must be one of these two.
    XL_FUZZ_CHECK(!command.dryRun || command.verb == Verb::ServicesOptimise || command.verb == Verb::Clean,
                  describe(arguments));
    XL_FUZZ_CHECK(command.list.empty() || command.verb == Verb::Clean, describe(arguments));
    if (command.verb == Verb::UpdatesInstall) {
        // An exclusive or: all set with no ids gives true != false and passes; all set with one id
        // gives true != true and fails, as does neither.
        XL_FUZZ_CHECK(command.all != !command.ids.empty(),
                      describe(arguments) + ": --all or --id, exactly one");
        for (const std::string& id : command.ids) XL_FUZZ_CHECK(!id.empty(), describe(arguments));
    } else {
        XL_FUZZ_CHECK(!command.all && command.ids.empty(), describe(arguments));
    }
    // Restore and install count as changes unconditionally, optimise and clean only without a dry
    // run, and the verbs left over must answer false.
    XL_FUZZ_CHECK(
        changesMachine(command) ==
            (command.verb == Verb::ServicesRestore || command.verb == Verb::UpdatesInstall ||
             ((command.verb == Verb::ServicesOptimise || command.verb == Verb::Clean) && !command.dryRun)),
        describe(arguments));

    // Help and Version have returned above, so only commands that do some work are written back.
    const std::vector<std::string> again = written(command);
    const std::variant<Command, UsageError> reparsed = parseArguments(again);
    const Command* back = std::get_if<Command>(&reparsed);
    // The second parse must also succeed. If it does not, back is null and the detail takes the
    // message from the usage error instead.
    XL_FUZZ_CHECK(
        back != nullptr && same(*back, command),
        describe(arguments) + "written back as " + describe(again) +
            (back ? "parses to another command" : "is refused: " + std::get<UsageError>(reparsed).message));
    return 0;
}
