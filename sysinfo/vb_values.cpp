/*
 * Reproduces VBScript's conversions on Variant values without throwing for a wrong type:
 * concatText reports failure as nullopt and operand as Kind::Error, leaving the caller to give up.
 * Null takes different paths in the two, empty text in concatenation but a Null operand in
 * arithmetic. roundHalfEven and asUnsigned32 are independent of both and keep no state.
 */
#include "sysinfo/vb_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "app/text_rules.h"

namespace xl::vb {

namespace {

// VBScript's numeric reading of a text: the whole text, blanks around it allowed, must be one number.
std::optional<double> numericText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // The sign is taken off by hand because from_chars does not accept a leading '+'. Only one is
    // removed, so "--5" fails the digit test below.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Digits or a point must lead: from_chars would also take "inf" and "nan", which are no numbers here.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return std::nullopt;
    double value = 0.0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Unread characters reject texts such as "12 GB", and a number out of double's range, such as
    // "1e999", is rejected too.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::optional<std::string> concatText(const Variant& value) {
    switch (value.kind) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null:
        case Variant::Kind::Missing:
            return std::string();
        case Variant::Kind::Bool:
            return std::string(value.boolean ? "True" : "False");
        case Variant::Kind::Int:
            // Exact for every 64-bit value; a double would lose digits past 2^53.
            return std::to_string(value.integer);
        case Variant::Kind::Double:
            return text::numberToText(value.number);
        case Variant::Kind::Text:
            return value.text;
        case Variant::Kind::Object:
            break;
    }
    return std::nullopt;
}

Operand operand(const Variant& value) {
    using K = Operand::Kind;
    switch (value.kind) {
        case Variant::Kind::Empty:
            return {K::Number, 0.0};
        case Variant::Kind::Null:
        case Variant::Kind::Missing:
            return {K::Null, 0.0};
        case Variant::Kind::Bool:
            return {K::Number, value.boolean ? -1.0 : 0.0};
        case Variant::Kind::Int:
            // Above 2^53 the double may be rounded, unlike the exact digits concatText gives.
            return {K::Number, static_cast<double>(value.integer)};
        case Variant::Kind::Double:
            return {K::Number, value.number};
        case Variant::Kind::Text:
            // Text that is not a number, the empty text included, leaves the switch and ends as
            // Error.
            if (auto number = numericText(value.text)) return {K::Number, *number};
            break;
        case Variant::Kind::Object:
            break;
    }
    return {K::Error, 0.0};
}

double roundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    double lower = std::floor(value);
    // As floor goes downwards, the fraction is never negative, even for negative values: -2.5
    // gives -3 and 0.5.
    double fraction = value - lower;
    double result = lower;
    if (fraction > 0.5) {
        result = lower + 1.0;
    } else if (fraction == 0.5) {
        // 2.5 has the even lower neighbour 2 and stays there; -2.5 has the odd -3 and moves up to
        // -2.
        result = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
    }
    return result == 0.0 ? 0.0 : result;  // no "-0"
}

Variant asUnsigned32(Variant value) {
    constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;
    // -1 becomes 4294967295 and -2147483648 becomes 2147483648. Integers below the signed 32-bit
    // range, non-negative ones and other kinds pass through unchanged.
    if (value.kind == Variant::Kind::Int && value.integer < 0 && value.integer >= -(kTwoTo32 / 2))
        value.integer += kTwoTo32;
    return value;
}

}  // namespace xl::vb
