// A JSON value to build a verb's result in, and its text: one compact document in pure ASCII (every other
// character as a \u escape, so the document reads the same in any code page: PowerShell remoting decodes a
// program's output in the system's), members in the order they were added (so a person reading the output
// finds them where the documentation lists them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace xl::console {

class Json {
  public:
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;

    Json() = default;  // null
    Json(bool value) : value_(value) {}
    Json(int value) : value_(std::int64_t{value}) {}
    Json(std::int64_t value) : value_(value) {}
    Json(std::uint64_t value) : value_(static_cast<std::int64_t>(value)) {}
    Json(const char* text) : value_(std::string(text)) {}
    Json(std::string_view text) : value_(std::string(text)) {}
    Json(std::string text) : value_(std::move(text)) {}
    Json(Array items) : value_(std::move(items)) {}

    static Json object() { return Json(Object{}); }
    static Json array() { return Json(Array{}); }

    // An object's member, added at the end or replaced where it is.
    Json& set(std::string_view name, Json value);
    // An array's new last item.
    Json& push(Json value);

    // The member or item; a null value when there is none.
    const Json& operator[](std::string_view name) const;
    const Json& operator[](std::size_t index) const;
    std::size_t size() const;  // items or members; 0 for anything else

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    std::string text() const;     // a string's text, "" for anything else
    std::int64_t number() const;  // an integer's value, 0 for anything else
    bool boolean() const;         // a boolean's value, false for anything else

    // Compact ASCII text: no spaces, no line breaks. Text is escaped as JSON requires and every character
    // beyond ASCII as \uXXXX (a surrogate pair beyond U+FFFF); anything that is not valid UTF-8 becomes
    // U+FFFD, so the document always parses.
    std::string dump() const;

  private:
    explicit Json(Object members) : value_(std::move(members)) {}
    void dumpTo(std::string& out) const;

    std::variant<std::monostate, bool, std::int64_t, std::string, Array, Object> value_;
};

}  // namespace xl::console
