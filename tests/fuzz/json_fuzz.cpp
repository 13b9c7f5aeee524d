// The console's JSON. Whatever a document holds, its text parses as JSON under a strict reader written here
// (RFC 8259: no trailing commas, no leading zeros, control characters escaped, UTF-8 or \u escapes with
// surrogates in pairs), is compact, and gives back every value: strings as they were, except that a byte
// starting no valid UTF-8 character comes back as U+FFFD.
//
// The input is a small program that builds the document: each byte an instruction, its operands the bytes
// after it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/utf8.h"
#include "console/json.h"
#include "tests/fuzz/check.h"

namespace {

using xl::console::Json;
using xl::fuzz::shown;

// What a document should read back as.
struct Value;
// names[i] belongs to values[i]. Parallel vectors keep the order of the members and any repeated
// name, which a map would hide from the comparison. Value is still incomplete here, which
// std::vector allows as long as it is completed before the members are used.
struct Object {
    std::vector<std::string> names;
    std::vector<Value> values;
};
struct Value {
    // std::monostate stands for null. The alternatives are told apart by index, so an integer and
    // a bool never compare equal.
    std::variant<std::monostate, bool, std::int64_t, std::string, std::vector<Value>, Object> v;
};

// Declared ahead because the two overloads call each other: the vector one compares elements, and
// the Value one descends into arrays and objects.
bool same(const Value& a, const Value& b);

bool same(const std::vector<Value>& a, const std::vector<Value>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

bool same(const Value& a, const Value& b) {
    // Equal indexes are what make the std::get calls on b below valid; they would throw on a
    // different alternative.
    if (a.v.index() != b.v.index()) return false;
    if (const auto* items = std::get_if<std::vector<Value>>(&a.v))
        return same(*items, std::get<std::vector<Value>>(b.v));
    if (const auto* members = std::get_if<Object>(&a.v)) {
        const Object& other = std::get<Object>(b.v);
        return members->names == other.names && same(members->values, other.values);
    }
    if (const auto* t = std::get_if<std::string>(&a.v)) return *t == std::get<std::string>(b.v);
    if (const auto* n = std::get_if<std::int64_t>(&a.v)) return *n == std::get<std::int64_t>(b.v);
    if (const auto* f = std::get_if<bool>(&a.v)) return *f == std::get<bool>(b.v);
    // Both are null here, as the other alternatives have returned.
    return true;
}

// A text as the document shows it: valid UTF-8 characters as they are, U+FFFD for every other byte.
std::string repaired(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The lead byte only suggests a length; isValid has the final word. A stray continuation
        // byte (0x80 to 0xBF) keeps n at 1 and is turned away by the b < 0x80 test.
        std::size_t n = 1;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xF0)
            n = 4;
        else if (b >= 0xE0)
            n = 3;
        else if (b >= 0xC0)
            n = 2;
        // The length test comes first because substr would quietly shorten a character cut off at
        // the end of the text.
        if (i + n <= text.size() && xl::utf8::isValid(text.substr(i, n)) && (n > 1 || b < 0x80)) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Advances by one byte, not n, so a good character after a broken one survives: E2 82
            // 41 becomes U+FFFD, U+FFFD, "A".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// ---- the strict reader
class Reader {
  public:
    // Holds a view, so the text must outlive the reader.
    explicit Reader(std::string_view text) : s_(text) {}

    std::optional<Value> document() {
        std::optional<Value> v = value(0);
        // The value has to use up the whole text; anything left after it is an error.
        if (!v || at_ != s_.size()) return std::nullopt;
        return v;
    }

  private:
    bool take(char c) {
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Moves forward only on a full match. at_ never passes the end of the text, which substr
    // requires.
    bool word(std::string_view w) {
        if (s_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    std::optional<Value> value(int depth) {
        // Bounds the recursion. build nests containers at most 7 deep, so a document from it stays
        // far below this limit.
        if (depth > 200 || at_ >= s_.size()) return std::nullopt;
        const char c = s_[at_];
        // No blanks are skipped before or between tokens, so white space outside a string already
        // makes the reading fail.
        if (word("null")) return Value{};
        if (word("true")) return Value{true};
        if (word("false")) return Value{false};
        if (c == '"') {
            std::optional<std::string> t = string();
            if (!t) return std::nullopt;
            return Value{*t};
        }
        if (c == '[') {
            ++at_;
            std::vector<Value> items;
            // The empty array is settled before the loop, because the loop insists on an item
            // first and again after each comma. That is how "[1,]" is refused: value meets "]" and
            // finds no number there.
            if (take(']')) return Value{items};
            do {
                std::optional<Value> item = value(depth + 1);
                if (!item) return std::nullopt;
                items.push_back(*item);
            } while (take(','));
            if (!take(']')) return std::nullopt;
            return Value{items};
        }
        if (c == '{') {
            ++at_;
            Object members;
            if (take('}')) return Value{members};
            do {
                // string() steps over the opening quote without looking at it, so the quote has to
                // be checked here.
                std::optional<std::string> key = at_ < s_.size() && s_[at_] == '"' ? string() : std::nullopt;
                if (!key || !take(':')) return std::nullopt;
                std::optional<Value> item = value(depth + 1);
                if (!item) return std::nullopt;
                // Repeated names are stored as read, so a writer that emits a member twice fails
                // the comparison.
                members.names.push_back(*key);
                members.values.push_back(*item);
            } while (take(','));
            if (!take('}')) return std::nullopt;
            return Value{members};
        }
        // Whatever matched nothing above ends up here, and a character that cannot start a number
        // is refused.
        return integer();
    }

    // The writer only writes integers: "-"? then "0" or a digit 1-9 and more digits, no fraction or exponent.
    std::optional<Value> integer() {
        const std::size_t start = at_;
        take('-');
        if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9') return std::nullopt;
        // A leading zero takes just one digit. For "01" the check below then sees the "1" and
        // refuses the number.
        if (s_[at_] == '0') {
            ++at_;
        } else {
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
        }
        if (at_ < s_.size() &&
            (s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E' || (s_[at_] >= '0' && s_[at_] <= '9')))
            return std::nullopt;
        // strtoll needs a terminated string, which a view into the text does not provide.
        const std::string digits(s_.substr(start, at_ - start));
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure. Numbers outside the 64-bit range are refused rather than clamped.
        errno = 0;
        const long long n = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno != 0) return std::nullopt;
        return Value{static_cast<std::int64_t>(n)};
    }

    std::optional<unsigned> hex4() {
        // at_ is at most the size, so the unsigned subtraction cannot wrap.
        if (s_.size() - at_ < 4) return std::nullopt;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[at_++];
            // Each digit moves the earlier ones up four bits: "20AC" goes through 0x2, 0x20, 0x20A
            // and 0x20AC.
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    // Encodes one code point as UTF-8, with 6 bits in each continuation byte: U+20AC becomes E2 82
    // AC. Surrogates must be excluded by the caller, as string() does.
    static void append(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::optional<std::string> string() {
        ++at_;  // the opening quote
        std::string out;
        // Remembers where the raw contents begin, for the UTF-8 check after the loop.
        const std::size_t start = at_;
        for (;;) {
            if (at_ >= s_.size()) return std::nullopt;
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                ++at_;
                break;
            }
            if (c < 0x20) return std::nullopt;  // a control character must be escaped
            if (c != '\\') {
                out += static_cast<char>(c);
                ++at_;
                continue;
            }
            ++at_;
            if (at_ >= s_.size()) return std::nullopt;
            const char e = s_[at_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::optional<unsigned> u = hex4();
                    if (!u) return std::nullopt;
                    char32_t cp = *u;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;  // a low surrogate alone
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!word("\\u")) return std::nullopt;
                        std::optional<unsigned> low = hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    append(out, cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        // Checks the raw bytes between the quotes; at_ is already past the closing one, hence the
        // -1. Escapes are plain ASCII and do not affect the result, while unescaped bytes were
        // copied unchecked in the loop.
        if (!xl::utf8::isValid(s_.substr(start, at_ - 1 - start))) return std::nullopt;
        return out;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};
// ----

// Builds a value and what it should read back as, from the instructions.
std::pair<Json, Value> build(FuzzedDataProvider& in, int depth) {
    // Beyond depth 6 only the scalar cases 0 to 3 can be drawn, which ends the recursion. Once the
    // input is used up, the provider returns the lower bound, so what remains becomes null or
    // empty.
    switch (depth > 6 ? in.ConsumeIntegralInRange(0, 3) : in.ConsumeIntegralInRange(0, 6)) {
        case 0:
            return {Json(), Value{}};
        case 1: {
            const bool b = in.ConsumeBool();
            return {Json(b), Value{b}};
        }
        case 2: {
            const std::int64_t n = in.ConsumeIntegral<std::int64_t>();
            return {Json(n), Value{n}};
        }
        case 3: {
            const std::string s = in.ConsumeRandomLengthString(40);
            // The writer gets the raw bytes, and the expectation gets the repaired text.
            return {Json(s), Value{repaired(s)}};
        }
        case 4: {
            Json items = Json::array();
            std::vector<Value> want;
            const int count = in.ConsumeIntegralInRange(0, 4);
            for (int i = 0; i < count; ++i) {
                auto [json, value] = build(in, depth + 1);
                items.push(std::move(json));
                want.push_back(std::move(value));
            }
            return {std::move(items), Value{want}};
        }
        // Both 5 and 6 land here, so objects are drawn from two of the seven numbers.
        default: {
            Json members = Json::object();
            Object want;
            // Repeats are recognised by the raw bytes, not the repaired name. The keys 80 and 81
            // both read back as U+FFFD, yet they stay two members, and want.names then holds that
            // name twice.
            std::vector<std::string> keys;  // as given
            const int count = in.ConsumeIntegralInRange(0, 4);
            for (int i = 0; i < count; ++i) {
                const std::string key = in.ConsumeRandomLengthString(12);
                auto [json, value] = build(in, depth + 1);
                members.set(key, std::move(json));
                // A name given twice keeps its first place and its last value.
                std::size_t at = 0;
                while (at < keys.size() && keys[at] != key) ++at;
                if (at < keys.size()) {
                    want.values[at] = std::move(value);
                } else {
                    keys.push_back(key);
                    want.names.push_back(repaired(key));
                    want.values.push_back(std::move(value));
                }
            }
            return {std::move(members), Value{want}};
        }
    }
}

// Outside strings the text holds no blank, tab or line break.
bool compact(std::string_view text) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto [document, want] = build(in, 0);
    const std::string text = document.dump();
    // Reader views text, which stays alive to the end of the function.
    const std::optional<Value> read = Reader(text).document();
    // Has to come first: a failed check aborts, so *read below is reached only with a value, and
    // compact sees text whose quotes are known to pair up.
    XL_FUZZ_CHECK(read.has_value(), shown(text) + " is not JSON");
    XL_FUZZ_CHECK(compact(text), shown(text) + " is not compact");
    XL_FUZZ_CHECK(same(*read, want), shown(text) + " does not read back as what was written");
    return 0;
}
