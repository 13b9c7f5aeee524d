#include "tools/wildcard.h"

#include <cstddef>
#include <string>

#include "app/case_fold.h"

namespace xl {

namespace {

// Greedy match with one point to return to: the last "*" seen takes one more character on each retry.
bool matches(std::u32string_view p, std::u32string_view n) {
    std::size_t pi = 0, ni = 0, star = std::string_view::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            resume = ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++resume;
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

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (name.empty()) return false;
    const std::u32string p = foldedCharacters(pattern), n = foldedCharacters(name);
    const std::u32string_view pv(p);
    // A final dot stands for the end of a name with no extension ("*." takes "README", not "a.txt"): the
    // name matches the pattern without it and has no dot besides those the pattern writes out.
    if (p.size() >= 2 && p.back() == U'.') {
        const std::u32string_view stem = pv.substr(0, p.size() - 1);
        return dots(n) == dots(stem) && matches(stem, n);
    }
    if (matches(p, n)) return true;
    // "stem.*" also takes a name with no dot at all that matches the stem ("*.*" takes "README").
    if (p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*') {
        if (dots(n) > 0) return false;
        return matches(pv.substr(0, p.size() - 2), n);
    }
    return false;
}

}  // namespace xl
