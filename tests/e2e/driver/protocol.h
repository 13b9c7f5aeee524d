// The driver's wire format. One request per line on stdin: a command name and its arguments separated by tabs
// (UTF-8). One answer per line on stdout: a JSON object with "ok" and either the command's fields or "error".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xldriver {

// A command that cannot be carried out; the loop turns it into {"ok": false, "error": ...}.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Args {
  public:
    explicit Args(std::vector<std::string> fields) : fields_(std::move(fields)) {}
    const std::string& name() const { return fields_.at(0); }
    std::size_t count() const { return fields_.size() - 1; }          // arguments after the name
    const std::string& text(std::size_t i) const;                     // argument i, counted from 0
    std::int64_t number(std::size_t i) const;                         // decimal, or hexadecimal with 0x
    std::int64_t number(std::size_t i, std::int64_t fallback) const;  // the fallback when absent

  private:
    std::vector<std::string> fields_;
};

Args parseRequest(std::string_view line);

std::string jsonString(std::string_view utf8);

// The fields of one answer, in the order added.
class Reply {
  public:
    Reply& add(std::string_view key, std::int64_t value);
    Reply& add(std::string_view key, bool value);
    Reply& add(std::string_view key, std::string_view text);
    Reply& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    Reply& addRaw(std::string_view key, std::string_view json);  // an already encoded value
    std::string finish() const;                                  // {"ok":true,...}

  private:
    std::string fields_;
};

std::string failureLine(std::string_view message);

// Reads stdin as raw bytes and splits it into lines (LF or CRLF); false at the end of input.
class LineReader {
  public:
    bool next(std::string& line);

  private:
    std::string buffer_;
    bool eof_ = false;
};

// Writes one line to stdout and flushes it (WriteFile does not buffer).
void writeLine(std::string_view line);

// A JSON array of strings.
std::string jsonArray(const std::vector<std::string>& items);

}  // namespace xldriver
