/*
 * Builds a JSON value piece by piece and writes it out as one compact ASCII text. set and push
 * turn a value into an object or array when it is not one yet, so a result can grow from a null
 * value. The reading methods do not fail: a missing member or a wrong type gives null, zero, false
 * or an empty text. dump hands one string down through dumpTo, which calls itself for nested
 * values, and both texts and member names go through appendString for escaping.
 */
#include "console/json.h"

#include <cstdio>

#include "app/utf8.h"

namespace xl::console {

namespace {

// What the lookups refer to when they find nothing. It has static storage, so the reference they
// return stays valid.
const Json kNull;

// Reads the length from the lead byte's high bits: 0xE4 & 0xF0 is 0xE0, so three bytes. 0 means
// the byte cannot start a character, as with a continuation byte such as 0xB8. The bytes that
// follow are not looked at here.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// `unit` must not exceed 0xFFFF: the six characters and the closing zero then take 7 of the 8
// bytes.
void appendEscape(std::string& out, unsigned unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unit);
    out += buf;
}

// One character beyond ASCII as JSON's escapes, a pair of them beyond the Basic Multilingual Plane.
void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x10000) {
        appendEscape(out, static_cast<unsigned>(c));
        return;
    }
    c -= 0x10000;
    appendEscape(out, 0xD800 + static_cast<unsigned>(c >> 10));
    appendEscape(out, 0xDC00 + static_cast<unsigned>(c & 0x3FF));
}

// Expects one valid sequence of two to four bytes; a single byte would lose bits to the mask. E4
// B8 AD starts with 0x4, becomes 0x138 after the second byte and 0x4E2D after the third.
char32_t decode(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    char32_t c = sequence.size() == 2 ? (lead & 0x1F) : sequence.size() == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < sequence.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    return c;
}

// Pure ASCII whatever the text: a reader that takes the output in any code page reads the same document.
void appendString(std::string& out, std::string_view text) {
    out += '"';
    // The loop has no step of its own, since a character may take one to four bytes; both paths
    // below advance i.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = sequenceLength(c);
        // The length is compared before the text is cut, because substr would quietly return a
        // shorter piece at the end.
        if (n == 0 || i + n > text.size() || !utf8::isValid(text.substr(i, n))) {
            appendCodePoint(out, 0xFFFD);  // for a byte that starts no valid character
            // Skips one byte, not the n expected, so a valid character right after a broken one is
            // kept. A text ending in E4 B8 gives two replacement characters.
            ++i;
            continue;
        }
        if (n > 1) {
            appendCodePoint(out, decode(text.substr(i, n)));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
        i += n;
    }
    out += '"';
}

}  // namespace

// Any value that is not an object is discarded first. The reference returned allows nested
// building, but adding another member may move the storage and leave it dangling.
Json& Json::set(std::string_view name, Json value) {
    if (!std::holds_alternative<Object>(value_)) value_ = Object{};
    Object& members = std::get<Object>(value_);
    for (auto& [key, existing] : members)
        if (key == name) return existing = std::move(value);
    members.emplace_back(std::string(name), std::move(value));
    return members.back().second;
}

// Discards a value that is not an array, and its reference too may dangle after the next push.
Json& Json::push(Json value) {
    if (!std::holds_alternative<Array>(value_)) value_ = Array{};
    Array& items = std::get<Array>(value_);
    items.push_back(std::move(value));
    return items.back();
}

// A missing member and one that holds null look the same to the caller. Lookups can be chained,
// since a null value answers with null again.
const Json& Json::operator[](std::string_view name) const {
    if (const Object* members = std::get_if<Object>(&value_))
        for (const auto& [key, value] : *members)
            if (key == name) return value;
    return kNull;
}

const Json& Json::operator[](std::size_t index) const {
    if (const Array* items = std::get_if<Array>(&value_); items != nullptr && index < items->size())
        return (*items)[index];
    return kNull;
}

std::size_t Json::size() const {
    if (const Array* items = std::get_if<Array>(&value_)) return items->size();
    if (const Object* members = std::get_if<Object>(&value_)) return members->size();
    return 0;
}

std::string Json::text() const {
    const std::string* s = std::get_if<std::string>(&value_);
    return s ? *s : std::string{};
}

// Nothing is converted: the string "5" gives 0.
std::int64_t Json::number() const {
    const std::int64_t* n = std::get_if<std::int64_t>(&value_);
    return n ? *n : 0;
}

bool Json::boolean() const {
    const bool* b = std::get_if<bool>(&value_);
    return b != nullptr && *b;
}

std::string Json::dump() const {
    std::string out;
    dumpTo(out);
    return out;
}

void Json::dumpTo(std::string& out) const {
    if (std::holds_alternative<std::monostate>(value_)) {
        out += "null";
    } else if (const bool* b = std::get_if<bool>(&value_)) {
        out += *b ? "true" : "false";
    } else if (const std::int64_t* n = std::get_if<std::int64_t>(&value_)) {
        out += std::to_string(*n);
    } else if (const std::string* s = std::get_if<std::string>(&value_)) {
        appendString(out, *s);
    } else if (const Array* items = std::get_if<Array>(&value_)) {
        out += '[';
        // The comma goes before each item but the first, so an empty array comes out as "[]".
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i > 0) out += ',';
            (*items)[i].dumpTo(out);
        }
        out += ']';
    } else if (const Object* members = std::get_if<Object>(&value_)) {
        out += '{';
        for (std::size_t i = 0; i < members->size(); ++i) {
            if (i > 0) out += ',';
            appendString(out, (*members)[i].first);
            out += ':';
            (*members)[i].second.dumpTo(out);
        }
        out += '}';
    }
}

}  // namespace xl::console
