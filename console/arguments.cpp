/*
 * Turns the words typed after the program's name into a Command, or into a UsageError that says in
 * one line what is wrong. parseArguments looks for help first, then for the version, then matches
 * the verb against kVerbs, and only then reads the options, because which options are accepted
 * depends on the verb. Rules that involve several options are checked last, once the whole line is
 * known. The finished Command is plain data: changesMachine decides from it alone whether this run
 * alters the machine.
 */
#include "console/arguments.h"

#include <array>
#include <optional>

namespace xl::console {

namespace {

// The views point at string literals, so a row owns nothing and the table can be built at compile
// time.
struct VerbWords {
    Verb verb;
    std::string_view first;
    std::string_view second;  // empty for a one-word verb
};

// Help and Version have no row because parseArguments recognises them before it searches here. A
// new verb needs a row here, a case in verbName and its line in helpText; none of these is derived
// from another.
constexpr std::array<VerbWords, 8> kVerbs{{
    {Verb::Info, "info", ""},
    {Verb::ServicesOptimise, "services", "optimise"},
    {Verb::ServicesRestore, "services", "restore"},
    {Verb::ServicesRecord, "services", "record"},
    {Verb::Clean, "clean", ""},
    {Verb::IconsRepair, "icons", "repair"},
    {Verb::UpdatesScan, "updates", "scan"},
    {Verb::UpdatesInstall, "updates", "install"},
}};

// The problem names what was typed, which may hold line breaks (a script's variable with a trailing newline):
// they are shown as "\r" and "\n", so the error stays the one line on standard error it is promised to be.
UsageError usage(std::string_view problem) {
    // Going byte by byte is fine for UTF-8: the bytes of a longer character are all 0x80 or above,
    // so none can be mistaken for a line break.
    std::string line;
    for (char c : problem) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return {line + "（xiuling-cli --help 列出用法）"};
}

// For the other verbs --dry-run falls through to the unknown-option error, so it is refused rather
// than silently ignored.
bool takesDryRun(Verb verb) {
    return verb == Verb::ServicesOptimise || verb == Verb::Clean;
}

}  // namespace

// There is no default case, so a compiler that warns about unhandled enumerators can point at a
// forgotten verb.
std::string_view verbName(Verb verb) {
    switch (verb) {
        case Verb::Help:
            return "--help";
        case Verb::Version:
            return "--version";
        case Verb::Info:
            return "info";
        case Verb::ServicesOptimise:
            return "services optimise";
        case Verb::ServicesRestore:
            return "services restore";
        case Verb::ServicesRecord:
            return "services record";
        case Verb::Clean:
            return "clean";
        case Verb::IconsRepair:
            return "icons repair";
        case Verb::UpdatesScan:
            return "updates scan";
        case Verb::UpdatesInstall:
            return "updates install";
    }
    // Reached only with a value that is not one of the enumerators.
    return "";
}

std::variant<Command, UsageError> parseArguments(std::span<const std::string> arguments) {
    // The whole line is searched before anything is judged, so help wins over any mistake, and
    // even over an option's value: "clean --list -h" gives the help text.
    for (const std::string& a : arguments)
        if (a == "--help" || a == "-h" || a == "/?") return Command{.verb = Verb::Help};
    // Must come before the first use of arguments[0], which does not exist on an empty line.
    if (arguments.empty()) return usage("缺少命令");
    // Only recognised as the first word. In "info --version" it reaches the option loop and is
    // refused as an unknown option.
    if (arguments[0] == "--version") {
        if (arguments.size() > 1) return usage("--version 之后不接参数：" + arguments[1]);
        return Command{.verb = Verb::Version};
    }

    // The verb: one word, or a group word and its action.
    std::size_t next = 0;
    // Stays empty until a row matches completely; `next` is then the index of the first argument
    // after the verb's words.
    std::optional<Verb> verb;
    const std::string& first = arguments[0];
    // Separates the errors below: "foo" is an unknown command, while "services" alone is a known
    // group that lacks its action.
    bool groupKnown = false;
    for (const VerbWords& words : kVerbs) {
        if (words.first != first) continue;
        groupKnown = true;
        // A one-word verb does not look at what follows. In "clean now" the verb is clean, and
        // "now" is refused later as a surplus argument.
        if (words.second.empty()) {
            verb = words.verb;
            next = 1;
            break;
        }
        if (arguments.size() > 1 && arguments[1] == words.second) {
            verb = words.verb;
            next = 2;
            break;
        }
    }
    // Nothing matched completely: either the first word is unknown, or the group is known and its
    // action is missing or wrong.
    if (!verb) {
        if (!groupKnown) return usage("未知的命令：" + first);
        return usage(arguments.size() > 1 ? "未知的命令：" + first + " " + arguments[1]
                                          : first + " 之后缺少动作");
    }

    Command command{.verb = *verb};
    bool listGiven = false;
    for (std::size_t i = next; i < arguments.size(); ++i) {
        // Refers to the argument this turn began with, even after value() has moved i on to the
        // next one.
        const std::string& a = arguments[i];
        // "--name=value" and "--name value" say the same.
        const std::size_t equals = a.find('=');
        // Cut at the first "=", so "--list=a=b" has the name "--list" and the value "a=b". Without
        // "=" the position is npos and the whole word is the name.
        const std::string name = a.rfind("--", 0) == 0 ? a.substr(0, equals) : a;
        std::optional<std::string> inlineValue;
        // "--list=" yields a value that is present but empty. It is then refused as missing
        // instead of taking the next argument.
        if (a.rfind("--", 0) == 0 && equals != std::string::npos) inlineValue = a.substr(equals + 1);
        // Gives the value after "=" or else the next argument, advancing i so that the loop does
        // not read it again as an option. A next argument starting with "--" is not taken: "--list
        // --json" lacks its file name, and such a name can only be given as "--list=--json".
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) return arguments[++i];
            return std::nullopt;
        };
        // A switch given twice is harmless; one with a value, such as "--json=true", is an error.
        const auto flag = [&](bool& target) -> std::optional<UsageError> {
            if (inlineValue) return usage(name + " 不接值");
            target = true;
            return std::nullopt;
        };

        // Only the switches report through this; the options that take a value return their error
        // at once.
        std::optional<UsageError> error;
        if (name == "--json") {
            error = flag(command.json);
        } else if (name == "--quiet") {
            error = flag(command.quiet);
        } else if (name == "--dry-run" && takesDryRun(command.verb)) {
            error = flag(command.dryRun);
        } else if (name == "--list" && command.verb == Verb::Clean) {
            if (listGiven) return usage("--list 只能给一次");
            const std::optional<std::string> file = value();
            if (!file || file->empty()) return usage("--list 之后缺少文件名");
            command.list = *file;
            listGiven = true;
        } else if (name == "--all-users" && command.verb == Verb::Clean) {
            error = flag(command.allUsers);
        } else if (name == "--user" && (command.verb == Verb::Clean || command.verb == Verb::IconsRepair)) {
            // No separate marker is needed as for --list: an empty account is refused below, so a
            // non-empty one means the option was already given.
            if (!command.user.empty()) return usage("--user 只能给一次");
            const std::optional<std::string> user = value();
            if (!user || user->empty()) return usage("--user 之后缺少账户名或 SID");
            command.user = *user;
        } else if (name == "--all" && command.verb == Verb::UpdatesInstall) {
            error = flag(command.all);
        } else if (name == "--id" && command.verb == Verb::UpdatesInstall) {
            // May be repeated; the ids are collected in order and duplicates are kept.
            const std::optional<std::string> id = value();
            if (!id || id->empty()) return usage("--id 之后缺少更新编号");
            command.ids.push_back(*id);
        } else if (command.verb == Verb::UpdatesInstall && !command.ids.empty() && !a.empty() &&
                   a.rfind("--", 0) != 0) {
            // A bare word counts as an id once one --id has been read, even with a switch between
            // them, as in "--id KB1 --json KB2". Before the first --id it is a surplus argument.
            command.ids.push_back(a);  // "--id KB1 KB2" says the same as "--id KB1 --id KB2"
        } else if (a.rfind("--", 0) == 0) {
            return usage(std::string(verbName(command.verb)) + " 不认识选项 " + name);
        } else {
            // Also reached by an empty argument and by words with a single dash, such as "-q".
            return usage("多余的参数：" + a);
        }
        if (error) return *error;
    }

    // Checked after the loop because the two options may come in either order.
    if (command.allUsers && !command.user.empty()) return usage("--all-users 与 --user 只能选一个");
    if (command.verb == Verb::UpdatesInstall) {
        if (command.all && !command.ids.empty()) return usage("--all 与 --id 只能选一个");
        // Installing needs an explicit choice; a bare "updates install" does not fall back to all
        // updates.
        if (!command.all && command.ids.empty()) return usage("updates install 需要 --all 或 --id 编号");
    }
    return command;
}

// Reads the options as well as the verb: "clean" gives true, "clean --dry-run" false.
bool changesMachine(const Command& command) {
    switch (command.verb) {
        case Verb::ServicesOptimise:
        case Verb::Clean:
            return !command.dryRun;
        case Verb::ServicesRestore:
        case Verb::UpdatesInstall:
            return true;
        case Verb::IconsRepair:
            // The person's own setting needs no administrator; another account's does.
            return !command.user.empty();
        default:
            return false;
    }
}

// The view is of a string literal, so it stays valid for the whole run.
std::string_view helpText() {
    return "用法：xiuling-cli 命令 [选项] [--json]\n"
           "\n"
           "命令：\n"
           "  info                                系统信息（与“系统信息”页的树相同）\n"
           "  services optimise [--dry-run]       一键优化服务；--dry-run "
           "只列出每个服务现在与将来的启动类型\n"
           "  services restore                    按服务设置记录恢复服务\n"
           "  services record                     显示服务设置记录\n"
           "  clean [--list 文件] [--dry-run] [--all-users | --user 账户]\n"
           "                                      按清理列表清理文件；--dry-run 只统计可清理的文件\n"
           "  icons repair [--user 账户]          修复图标显示\n"
           "  updates scan                        检测缺少的系统更新\n"
           "  updates install (--all | --id 编号 ...)  下载并静默安装更新（编号如 KB5034441）\n"
           "  --help                              本说明\n"
           "  --version                           版本\n"
           "\n"
           "选项 --json：在标准输出上输出一个 JSON 文档（格式见 docs/cli.md）。\n"
           "选项 --quiet：运行中不在标准错误上显示进度。\n"
           "选项 --all-users：每个用户的临时文件等都清理；--user 账户：为这个账户（名称或 SID）清理或修复。\n"
           "  不给时为登录到本会话的用户；会话中没有用户时为运行本程序的账户，以 SYSTEM "
           "运行时清理为所有用户。\n"
           "\n"
           "退出码：0 全部完成；1 部分操作失败（输出中列出）；2 用法错误；3 需要管理员权限；\n"
           "        4 无法执行（没有更新服务、服务设置记录损坏、清理列表无法读取等）。\n";
}

}  // namespace xl::console
