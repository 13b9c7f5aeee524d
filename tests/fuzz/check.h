// What the fuzzers share: a property that fails stops the run with the values that broke it (libFuzzer then
// keeps the input as a crash), and a way to show any bytes readably.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace xl::fuzz {

// Bytes as C-like text: printable ASCII as it is, everything else as \xNN.
inline std::string shown(std::string_view bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

[[noreturn]] inline void fail(const char* property, const char* file, int line, const std::string& detail) {
    std::fprintf(stderr, "\n%s:%d: property broken: %s\n%s\n", file, line, property, detail.c_str());
    std::abort();
}

}  // namespace xl::fuzz

// Checks a property on every input; `detail` (a std::string) is built only when it fails.
#define XL_FUZZ_CHECK(property, detail)                                           \
    do {                                                                          \
        if (!(property)) ::xl::fuzz::fail(#property, __FILE__, __LINE__, detail); \
    } while (0)
