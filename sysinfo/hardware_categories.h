// The fourteen hardware categories: their numbers and keys, the WMI class each reads, and the lines its
// answer is made of.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace xl {

// How one line of an answer is built from the first qualifying instance.
enum class LineShape {
    Value,            // label, then the property's value
    RoundedQuotient,  // label, then Round(property / divisor), then the unit
    Pair,             // label, then the property, the joiner and the second property
};

struct LineSpec {
    std::string_view label;  // ASCII colon at the end; empty for the unlabelled answers
    std::string_view property;
    LineShape shape = LineShape::Value;
    double divisor = 1.0;     // RoundedQuotient
    std::string_view unit;    // RoundedQuotient
    std::string_view joiner;  // Pair
    std::string_view second;  // Pair
};

struct CategorySpec {
    std::string_view key;
    std::string_view className;
    std::span<const LineSpec> lines;
    // Only instances whose property of this name is true qualify; empty: the first instance does.
    std::string_view qualifier;
    // Asked instead when the class has no instance (nullptr: the answer is then empty).
    const CategorySpec* whenNoInstance = nullptr;
};

// Numbers 1 to 14, as callers pass them.
inline constexpr int kCategoryCount = 14;
const CategorySpec& hardwareCategory(int number);  // std::out_of_range outside 1..14

// The properties of one category in the order its query asks for them: line properties first, then the
// qualifier; each name once.
std::vector<std::string_view> queriedProperties(const CategorySpec& category);

// CIM uint32 properties among those the categories read. Automation hands them over as signed 32-bit
// integers, so 2 GiB and more arrive negative.
bool isUnsigned32(std::string_view property);

}  // namespace xl
