#include "host/fake/wildcard.h"

#include "app/case_fold.h"

namespace xl::fake {

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

namespace {

// Greedy match with one point to return to: the last "*" seen takes one more character on each retry.
bool matches(std::u32string_view p, std::u32string_view n) {
    std::size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

std::size_t dots(std::u32string_view text) {
    std::size_t n = 0;
    for (char32_t c : text) n += c == U'.';
    return n;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    const std::u32string p = foldedCharacters(pattern), n = foldedCharacters(name);
    const std::u32string_view pv(p);
    // "*." takes the names without an extension: the stem matches and the name has no dot of its own.
    if (p.size() >= 2 && p.back() == U'.') {
        const std::u32string_view stem = pv.substr(0, p.size() - 1);
        return dots(n) == dots(stem) && matches(stem, n);
    }
    if (matches(p, n)) return true;
    // "stem.*" also takes a name with no dot at all that matches the stem ("*.*" takes "README").
    return p.ends_with(U".*") && dots(n) == 0 && matches(pv.substr(0, p.size() - 2), n);
}

}  // namespace xl::fake
