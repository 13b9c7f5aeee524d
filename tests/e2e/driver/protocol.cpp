/*
 * Splits tab-separated request lines into arguments and builds the JSON answers, with raw Win32
 * reads and writes at the two ends. LineReader hands out a line, parseRequest cuts it into fields,
 * and Args checks and converts a field only when a command asks for it. Reply gathers encoded
 * fields until finish wraps them in an object. Text added to an answer goes through jsonString, so
 * a line break in it cannot split the answer over two lines.
 */
#include "protocol.h"

#include <windows.h>

#include <charconv>

namespace xldriver {

// Field 0 is the name, so argument i sits at i + 1. A click request with one argument has two
// fields: text(0) works, text(1) throws "missing argument 2 of click".
const std::string& Args::text(std::size_t i) const {
    if (i + 1 >= fields_.size()) throw Failure("missing argument " + std::to_string(i + 1) + " of " + name());
    return fields_[i + 1];
}

std::int64_t Args::number(std::size_t i) const {
    const std::string& s = text(i);
    std::string_view v = s;
    // The sign comes off before the prefix is tested, so "-0x10" gives -16.
    bool negative = !v.empty() && v.front() == '-';
    if (negative) v.remove_prefix(1);
    int base = 10;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        v.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, base);
    // from_chars stops at the first character it cannot use: "12ms" yields 12, but end falls short
    // of the field's end and the argument is refused.
    if (ec != std::errc() || end != v.data() + v.size() || v.empty())
        throw Failure("not a number: \"" + s + "\" (argument " + std::to_string(i + 1) + " of " + name() +
                      ")");
    auto n = static_cast<std::int64_t>(value);
    return negative ? -n : n;
}

// Only a missing argument takes the fallback; one that is present but empty or malformed still
// throws.
std::int64_t Args::number(std::size_t i, std::int64_t fallback) const {
    return i < count() ? number(i) : fallback;
}

Args parseRequest(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        // Empty fields are kept, and an empty line gives one empty field, so Args has a name at
        // index 0.
        std::size_t tab = line.find('\t', start);
        fields.emplace_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return Args(std::move(fields));
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (char ch : utf8) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;  // UTF-8 bytes pass through
                }
        }
    }
    return out + "\"";
}

std::string jsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += jsonString(items[i]);
    }
    return out + "]";
}

Reply& Reply::addRaw(std::string_view key, std::string_view json) {
    // The leading comma is right even for the first field, because finish puts "ok":true ahead of
    // it. json goes in unescaped, so it must already be valid.
    fields_ += ',';
    fields_ += jsonString(key);
    fields_ += ':';
    fields_ += json;
    return *this;
}

Reply& Reply::add(std::string_view key, std::int64_t value) {
    return addRaw(key, std::to_string(value));
}
Reply& Reply::add(std::string_view key, bool value) {
    return addRaw(key, value ? "true" : "false");
}
Reply& Reply::add(std::string_view key, std::string_view text) {
    return addRaw(key, jsonString(text));
}

std::string Reply::finish() const {
    return "{\"ok\":true" + fields_ + "}";
}

std::string failureLine(std::string_view message) {
    return "{\"ok\":false,\"error\":" + jsonString(message) + "}";
}

bool LineReader::next(std::string& line) {
    while (true) {
        std::size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line.assign(buffer_, 0, nl);
            buffer_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        // Input that ends without a line break still yields its last piece once; the emptied
        // buffer makes the next call return false.
        if (eof_) {
            if (buffer_.empty()) return false;
            line = std::move(buffer_);
            buffer_.clear();
            return true;
        }
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &got, nullptr) || got == 0)
            eof_ = true;
        else
            buffer_.append(chunk, got);
    }
}

void writeLine(std::string_view line) {
    std::string out(line);
    out += '\n';
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    const char* p = out.data();
    DWORD left = static_cast<DWORD>(out.size());
    // WriteFile may take only part of the data, so the loop goes on from p; when a write fails,
    // the rest is dropped silently.
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(h, p, left, &written, nullptr) || written == 0) return;
        p += written;
        left -= written;
    }
}

}  // namespace xldriver
