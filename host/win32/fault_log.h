// The program's error log: one line per unexpected fault, appended to %LOCALAPPDATA%\Xiuling\error.log.
#pragma once

#include <string>
#include <string_view>

namespace xl::win32 {

// The text as one line: each line break (CR LF, CR or LF) and each tab becomes one space.
std::string oneLine(std::string_view text);

// One line for the log: "YYYY-MM-DD hh:mm:ss<TAB>place<TAB>reason", local time, with any line break or tab
// inside the place or the reason turned into a space so that every fault stays one line.
std::string faultLine(std::string_view place, std::string_view reason);

// Appends the fault's line to the log, making the folder when it is missing. False when it cannot be written
// (there is nowhere left to report that). Safe from any thread.
bool appendToFaultLog(std::string_view place, std::string_view reason) noexcept;

}  // namespace xl::win32
