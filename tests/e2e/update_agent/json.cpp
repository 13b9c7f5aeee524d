/*
 * Turns JSON text into a tree of shared, read-only nodes and finds members in it by name.
 * parseJson drops a byte order mark and gives the rest to a Parser, whose document() reads one
 * value by recursive descent: value() picks the kind by the first character and calls itself for
 * nested items. The steps share one cursor, pos_, and one error text, error_. Once error_ is set,
 * each enclosing value() returns null, so a half-read tree does not get out.
 */
#include "json.h"

#include <cstdlib>

namespace fakeagent {

namespace {

// Folds only A to Z, so the result does not depend on the locale and bytes of UTF-8 sequences must
// match exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Good for one text only: the cursor and the error are not reset. The text is viewed, not copied,
// and must outlive the parser; the nodes hold their own strings.
class Parser {
  public:
    explicit Parser(std::string_view text) : s_(text) {}

    JsonPtr document(std::string& error) {
        JsonPtr v = value();
        space();
        // For "1 2" the value ends after the 1, the space is skipped, and the error reads "text
        // after the value at byte 2".
        if (v && pos_ != s_.size()) fail("text after the value");
        if (!error_.empty()) {
            error = error_ + " at byte " + std::to_string(pos_);
            return nullptr;
        }
        return v;
    }

  private:
    void fail(const std::string& why) {
        // The first reason wins. While the outer levels unwind they may add "'}' expected", which
        // would hide the real cause.
        if (error_.empty()) error_ = why;
    }
    void space() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
            ++pos_;
    }
    // Skips white space even when c does not follow, but consumes c only on a match, so a caller
    // can try one character and then another.
    bool take(char c) {
        space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        // substr stops at the end of the text, so a short rest simply does not match. What follows
        // the word is not looked at: in "truex" the x is left for the caller to reject.
        if (s_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    JsonPtr value() {
        // Bounds the recursion and so the stack. A plain value counts as a level too: 64 nested
        // empty arrays pass, a number inside the innermost one fails.
        if (++depth_ > 64) {
            fail("nested too deeply");
            return nullptr;
        }
        space();
        auto v = std::make_shared<Json>();
        if (pos_ >= s_.size()) {
            fail("value expected");
        } else if (s_[pos_] == '{') {
            ++pos_;
            v->kind = Json::Kind::Object;
            // The empty object is handled apart because the loop demands a key each time round;
            // {"a":1,} therefore fails with "text expected".
            if (!take('}')) {
                do {
                    space();
                    std::string key;
                    if (!text(key)) break;
                    if (!take(':')) {
                        fail("':' expected");
                        break;
                    }
                    JsonPtr m = value();
                    if (!m) break;
                    // A repeated key is kept as a second entry; member() finds the first.
                    v->members.emplace_back(std::move(key), std::move(m));
                } while (take(','));
                if (!take('}')) fail("'}' expected");
            }
        } else if (s_[pos_] == '[') {
            ++pos_;
            v->kind = Json::Kind::Array;
            if (!take(']')) {
                do {
                    JsonPtr item = value();
                    if (!item) break;
                    v->items.push_back(std::move(item));
                } while (take(','));
                if (!take(']')) fail("']' expected");
            }
        } else if (s_[pos_] == '"') {
            v->kind = Json::Kind::Text;
            // The result can be ignored: a failure is in error_, which the return below checks.
            text(v->text);
        } else if (word("true")) {
            v->kind = Json::Kind::Bool;
            v->boolean = true;
        } else if (word("false")) {
            v->kind = Json::Kind::Bool;
        } else if (word("null")) {
            v->kind = Json::Kind::Null;
        } else {
            // Whatever starts no other kind lands here, so a stray character is reported as "value
            // expected".
            number(*v);
        }
        --depth_;
        return error_.empty() ? v : nullptr;
    }

    void number(Json& v) {
        std::size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        bool digits = false, integral = true;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c >= '0' && c <= '9') {
                digits = true;
            } else if (c == '.' || c == 'e' || c == 'E' || ((c == '+' || c == '-') && pos_ > start)) {
                // A point, an exponent or a later sign makes the number non-integral: 12 is
                // integral, 12.0 and 1e3 are not.
                integral = false;
            } else {
                break;
            }
            ++pos_;
        }
        if (!digits) {
            fail("value expected");
            return;
        }
        v.kind = Json::Kind::Number;
        // The text is kept as written, so a reader can take the exact digits; strtod also needs
        // the terminating null that the view lacks.
        v.text = std::string(s_.substr(start, pos_ - start));
        v.number = std::strtod(v.text.c_str(), nullptr);
        v.integral = integral;
    }

    // Appends one code point as one to four bytes: 0x20AC becomes E2 82 AC.
    static void utf8(std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Takes exactly four digits of either case; cp is meaningful only when the result is true.
    bool hex4(unsigned long& cp) {
        if (pos_ + 4 > s_.size()) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') {
                cp |= static_cast<unsigned long>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                cp |= static_cast<unsigned long>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                cp |= static_cast<unsigned long>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool text(std::string& out) {
        if (pos_ >= s_.size() || s_[pos_] != '"') {
            fail("text expected");
            return false;
        }
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte leaves the loop and is reported as unterminated below.
            if (pos_ >= s_.size()) break;
            char e = s_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    unsigned long cp = 0;
                    if (!hex4(cp)) {
                        fail("bad \\u escape");
                        return false;
                    }
                    // A code point above 0xFFFF comes as two escapes: D83D and DE00 give 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600.
                    if (cp >= 0xD800 && cp < 0xDC00 && word("\\u")) {
                        unsigned long low = 0;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            fail("bad surrogate pair");
                            return false;
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8(out, cp);
                    break;
                }
                default:
                    out += e;
                    break;  // \" \\ \/
            }
        }
        if (pos_ >= s_.size()) {
            fail("unterminated text");
            return false;
        }
        ++pos_;
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

}  // namespace

const Json* Json::member(std::string_view name) const {
    // Searches in the order written. The pointer returned is owned by the tree and is valid only
    // as long as this node lives.
    for (const auto& [key, value] : members)
        if (sameName(key, name)) return value.get();
    return nullptr;
}

JsonPtr parseJson(std::string_view text, std::string& error) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return Parser(text).document(error);
}

}  // namespace fakeagent
