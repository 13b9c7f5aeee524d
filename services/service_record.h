// The record of the services' states before the optimisation first changed them: what the restore puts back.
// Plain UTF-8 text, one service a line, so a person can read it and a script can parse it:
//
//   Alerter<TAB>demand<TAB>no<TAB>running<TAB>2026-12-13T04:05:06Z
//
// key name, start type in sc's words (boot, system, auto, demand, disabled), delayed automatic start (yes,
// no), running or stopped, and when it was recorded (UTC). Empty lines and lines starting with '#' are
// comments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"

namespace xl {

struct RecordedService {
    std::string keyName;  // spelt as in the program's tables
    ServiceState state;
    std::string recordedAt;
    bool operator==(const RecordedService&) const = default;
};

// sc's word for a start type, as the record writes it: boot, system, auto, demand, disabled.
std::string_view startTypeWord(StartType type);

// The file's whole text, with a header that says what it holds.
std::string formatRecord(std::span<const RecordedService> services);

struct ParsedRecord {
    std::vector<RecordedService> services;  // in the file's order; meaningful when `problem` is empty
    std::string problem;                    // what is wrong, for the user: "第3行：…"; empty when none
};

// Reads the text formatFile wrote (a byte-order mark and CR LF line ends, as an editor may leave them, are
// fine). Anything else is a problem: a line that is not five fields, an unknown word, a service the program
// does not handle, or one service twice.
ParsedRecord parseRecord(std::string_view text);

// The recorded entry for this key (any letter case); nullptr when there is none.
const RecordedService* findRecorded(std::span<const RecordedService> services, std::string_view keyName);

}  // namespace xl
