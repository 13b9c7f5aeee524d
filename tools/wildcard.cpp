#include "tools/wildcard.h"

#include <cstddef>
#include <vector>

#include "app/case_fold.h"

namespace xl {

namespace {

// UTF-8 text as characters, so that "?" takes one Chinese character as it takes one letter.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(foldCase(c));
        i += n;
    }
    return out;
}

// Greedy match with one point to return to: the last "*" seen takes one more character on each retry.
bool matches(const std::vector<char32_t>& p, const std::vector<char32_t>& n) {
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

std::size_t dots(const std::vector<char32_t>& text) {
    std::size_t n = 0;
    for (char32_t c : text) n += c == U'.';
    return n;
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (name.empty()) return false;
    const std::vector<char32_t> p = characters(pattern), n = characters(name);
    // A final dot stands for the end of a name with no extension ("*." takes "README", not "a.txt"): the
    // name matches the pattern without it and has no dot besides those the pattern writes out.
    if (p.size() >= 2 && p.back() == U'.') {
        const std::vector<char32_t> stem(p.begin(), p.end() - 1);
        return dots(n) == dots(stem) && matches(stem, n);
    }
    if (matches(p, n)) return true;
    // "stem.*" also takes a name with no dot at all that matches the stem ("*.*" takes "README").
    if (p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*') {
        if (dots(n) > 0) return false;
        return matches(std::vector<char32_t>(p.begin(), p.end() - 2), n);
    }
    return false;
}

}  // namespace xl
