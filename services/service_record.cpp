/*
 * Turns recorded service states into the record's text and back. formatRecord writes a commented
 * header and one tab-separated line per service; parseRecord walks the text line by line, checks
 * each field and stops at the first fault with a line number for the user. Both directions share
 * one table of start type words, and key names are matched through the program's service table, so
 * a parsed record holds that table's spelling.
 */
#include "services/service_record.h"

#include <array>

#include "app/text_rules.h"
#include "services/tables.h"

namespace xl {

namespace {

// Each header line must start with '#' and end with a line break: parseRecord skips it by the
// first, and without the last break the first service would become part of the comment.
constexpr std::string_view kHeader =
    "# 岫灵助手: the services as they were before its optimisation first changed them.\n"
    "# One service a line, tab-separated: key name, start type (boot, system, auto, demand, disabled),\n"
    "# delayed automatic start (yes, no), state (running, stopped), when recorded (UTC).\n";

// sc's words for the start types, indexed by the service manager's number.
constexpr std::array<std::string_view, 5> kStartWords{"boot", "system", "auto", "demand", "disabled"};

// The word's position is the enum value, so "auto" at index 2 gives the start type numbered 2.
// Reordering the table would change the meaning of existing records.
std::optional<StartType> startTypeOf(std::string_view word) {
    for (std::size_t i = 0; i < kStartWords.size(); ++i)
        if (word == kStartWords[i]) return static_cast<StartType>(i);
    return std::nullopt;
}

}  // namespace

std::string_view startTypeWord(StartType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < kStartWords.size() ? kStartWords[index] : std::string_view("unknown");
}

namespace {

// A word that is neither gives no value instead of false, so a misspelt "yes" is reported and not
// taken for "no".
std::optional<bool> wordFlag(std::string_view word, std::string_view yes, std::string_view no) {
    if (word == yes) return true;
    if (word == no) return false;
    return std::nullopt;
}

// "YYYY-MM-DDTHH:MM:SSZ", the shape utcTimestamp gives.
bool isTimestamp(std::string_view text) {
    // A 'd' stands for any digit and every other character for itself. Digits are checked by
    // place, not by range.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    return true;
}

// Empty fields are kept: "a\t\tb" gives three and a trailing tab adds an empty last one, so the
// caller's count of five is exact. The views point into the line's text, which must outlive them.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// A part of a line as a message box can show it whole: control characters (a NUL would end the box's text)
// written as \xNN, and a long part cut short, never inside a character.
std::string shown(std::string_view text) {
    constexpr std::size_t kLongest = 80;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, as a UTF-8 byte of 0x80 or more could otherwise be negative and pass for a
        // control character below.
        const auto c = static_cast<unsigned char>(text[i]);
        // The limit counts bytes of output, and the cut waits for a byte that starts a character.
        // With three-byte characters, the 27th starts at 78 bytes and is finished at 81; the cut
        // comes before the 28th.
        if (out.size() >= kLongest && (c & 0xC0) != 0x80) {
            out += "…";
            break;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string lineProblem(int lineNo, std::string_view what) {
    return "第" + text::numberToText(lineNo) + "行：" + std::string(what);
}

}  // namespace

std::string formatRecord(std::span<const RecordedService> services) {
    std::string text(kHeader);
    for (const RecordedService& s : services) {
        text += s.keyName;
        text += '\t';
        // at() throws for a start type outside the table, so no word is written that parseRecord
        // could not read back.
        text += kStartWords.at(static_cast<std::size_t>(s.state.startType));
        text += s.state.delayed ? "\tyes\t" : "\tno\t";
        text += s.state.running ? "running\t" : "stopped\t";
        text += s.recordedAt;
        text += '\n';
    }
    return text;
}

ParsedRecord parseRecord(std::string_view text) {
    ParsedRecord out;
    // Left in place, the mark would hide the '#' of the first header line, which would then be
    // parsed as a service.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line break takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;

        const std::vector<std::string_view> f = splitTabs(line);
        if (f.size() != 5) {
            out.problem = lineProblem(lineNo, "应有以制表符分隔的5项，实有" +
                                                  text::numberToText(static_cast<int>(f.size())) + "项");
            return out;
        }
        const ServiceEntry* entry = findService(f[0]);
        if (entry == nullptr) {
            out.problem = lineProblem(lineNo, "“" + shown(f[0]) + "”不是本程序优化的服务");
            return out;
        }
        // Compared by the table's spelling, so the same service written in two letter cases is
        // still caught as a duplicate.
        if (findRecorded(out.services, entry->keyName) != nullptr) {
            out.problem = lineProblem(lineNo, "服务“" + std::string(entry->keyName) + "”重复出现");
            return out;
        }
        const std::optional<StartType> start = startTypeOf(f[1]);
        const std::optional<bool> delayed = wordFlag(f[2], "yes", "no");
        const std::optional<bool> running = wordFlag(f[3], "running", "stopped");
        if (!start || !delayed || !running || !isTimestamp(f[4])) {
            out.problem = lineProblem(lineNo, "无法识别“" + shown(line) + "”");
            return out;
        }
        // The names and times are copied into strings, so the result stays valid after the text is
        // gone.
        out.services.push_back(
            {std::string(entry->keyName), {*start, *delayed, *running}, std::string(f[4])});
    }
    return out;
}

// The key is first brought to the table's spelling, so the exact comparison works if the entries
// are spelt that way too. The pointer leads into the caller's list and is valid only as long as
// that list is unchanged.
const RecordedService* findRecorded(std::span<const RecordedService> services, std::string_view keyName) {
    const ServiceEntry* entry = findService(keyName);
    if (entry == nullptr) return nullptr;
    for (const RecordedService& s : services)
        if (s.keyName == entry->keyName) return &s;
    return nullptr;
}

}  // namespace xl
