// The list's name patterns, in both places that match them (the clean-up's own check and the fake host's
// search), against a matcher written straight from the documented rules: "*" any run of characters, "?"
// exactly one, letters without case, a pattern ending in ".*" also taking names without a dot, and one ending
// in
// "." taking the names without an extension.
//
// The input is a pattern and a name separated by the first NUL byte. Either UTF-8 as it is, or (with the
// first byte odd) each byte picks one character of a small alphabet that holds every kind of character the
// rules treat apart, so the fuzzer reaches the interesting cases fast.
#include <locale.h>
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "app/case_fold.h"
#include "app/utf8.h"
#include "host/fake/wildcard.h"
#include "tests/fuzz/check.h"
#include "tools/wildcard.h"

namespace {

using xl::fuzz::shown;

std::vector<char32_t> characters(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Letters compare without case, every letter that has one (the system compares names in upper case).
char32_t folded(char32_t c) {
    return static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
}

// Does p[pi..] match n[ni..]? Tried every way, remembered so that long runs of "*" stay quick.
bool matchFrom(const std::vector<char32_t>& p, const std::vector<char32_t>& n, std::size_t pi, std::size_t ni,
               std::vector<std::optional<bool>>& memo) {
    std::optional<bool>& known = memo[pi * (n.size() + 1) + ni];
    if (known) return *known;
    bool result;
    if (pi == p.size()) {
        result = ni == n.size();
    } else if (p[pi] == U'*') {
        result = matchFrom(p, n, pi + 1, ni, memo) || (ni < n.size() && matchFrom(p, n, pi, ni + 1, memo));
    } else {
        result = ni < n.size() && (p[pi] == U'?' || folded(p[pi]) == folded(n[ni])) &&
                 matchFrom(p, n, pi + 1, ni + 1, memo);
    }
    known = result;
    return result;
}

bool matches(const std::vector<char32_t>& p, const std::vector<char32_t>& n) {
    std::vector<std::optional<bool>> memo((p.size() + 1) * (n.size() + 1));
    return matchFrom(p, n, 0, 0, memo);
}

std::size_t dots(const std::vector<char32_t>& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), U'.'));
}

bool expected(std::string_view pattern, std::string_view name) {
    const std::vector<char32_t> p = characters(pattern), n = characters(name);
    // A final dot: the names without an extension, the stem matching and no dot but the stem's own.
    if (p.size() >= 2 && p.back() == U'.') {
        const std::vector<char32_t> stem(p.begin(), p.end() - 1);
        return dots(n) == dots(stem) && matches(stem, n);
    }
    if (matches(p, n)) return true;
    const bool endsDotStar = p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*';
    const bool hasDot = std::find(n.begin(), n.end(), U'.') != n.end();
    return endsDotStar && !hasDot && matches(std::vector<char32_t>(p.begin(), p.end() - 2), n);
}

// Letters whose case the program's fold and the C library's upper case see differently (the dotless i, the
// Kelvin sign and a few more): which of the two Windows follows for them is the file system's own table, so
// inputs holding one are left out rather than judged.
bool caseUnsettled(std::string_view pattern, std::string_view name) {
    for (std::string_view text : {pattern, name})
        for (char32_t c : characters(text))
            if (c > 0x7F &&
                (xl::foldCase(c) != xl::foldCase(folded(c)) || folded(xl::foldCase(c)) != folded(c)))
                return true;
    return false;
}

// Every kind of character the rules tell apart: wildcards, the dot, letters in both cases, a blank, a
// Chinese character (three bytes, no case), one beyond the first plane, a letter with a case outside ASCII.
constexpr std::string_view kAlphabet[] = {
    "*", "?", ".", "a", "A", "b", "B", "z", " ", "中", "文", "\xF0\x9F\x98\x80", "~", "1", "Ä", "ä"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The case of letters beyond ASCII comes from the C library's Unicode tables.
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        std::fprintf(stderr, "the locale C.UTF-8 is missing: letter case beyond ASCII cannot be checked\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    if (!input.empty() && (input[0] & 1)) {
        std::string spelt;
        for (std::size_t i = 1; i < input.size(); ++i)
            spelt += input[i] == '\0'
                         ? std::string_view("\0", 1)
                         : kAlphabet[static_cast<unsigned char>(input[i]) % std::size(kAlphabet)];
        input = spelt;
    } else if (!input.empty()) {
        input.erase(0, 1);
    }
    const std::size_t nul = input.find('\0');
    if (nul == std::string::npos) return 0;
    const std::string pattern = input.substr(0, nul), name = input.substr(nul + 1);
    // Patterns come from the decoded list and names from the file system: both are always valid UTF-8, and
    // no name is empty or holds a wildcard (Windows forbids "*" and "?" in names).
    if (!xl::utf8::isValid(pattern) || !xl::utf8::isValid(name) || name.empty() ||
        name.find_first_of(std::string_view("*?\0", 3)) != std::string::npos)
        return 0;
    if (caseUnsettled(pattern, name)) return 0;

    const bool want = expected(pattern, name);
    XL_FUZZ_CHECK(
        xl::matchesWildcard(pattern, name) == want,
        "clean-up: " + shown(pattern) + " against " + shown(name) + (want ? " should match" : " should not"));
    XL_FUZZ_CHECK(xl::fake::wildcardMatch(pattern, name) == want,
                  "fake search: " + shown(pattern) + " against " + shown(name) +
                      (want ? " should match" : " should not"));
    return 0;
}
