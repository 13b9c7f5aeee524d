/*
 * Turns a category's specification into answer text by asking WMI for the class and its
 * properties, picking an instance and formatting one line per LineSpec. Values pass through
 * InstanceValues, which applies the unsigned reading, and then through the vb functions, which
 * decide what counts as text, a number, Null or a failure. A failure travels up as nullopt and
 * empties the whole answer. Announcing is a separate step that builds the same class and property
 * lists beforehand and returns no answers.
 */
#include "sysinfo/hardware_query.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/text_rules.h"
#include "sysinfo/hardware_categories.h"
#include "sysinfo/vb_values.h"

namespace xl {

namespace {

// The values of one instance by property name, with the unsigned reading already applied.
class InstanceValues {
  public:
    InstanceValues(const std::vector<std::string_view>& names, const WmiInstance& values)
        : names_(names), values_(values) {}

    Variant operator[](std::string_view name) const {
        auto at = std::find(names_.begin(), names_.end(), name);
        auto index = static_cast<std::size_t>(at - names_.begin());
        // A name that was not queried and an instance with fewer values than names both read as
        // Missing, so neither indexes past the end.
        if (at == names_.end() || index >= values_.size()) return Variant::missing();
        const Variant& v = values_[index];
        return isUnsigned32(name) ? vb::asUnsigned32(v) : v;
    }

  private:
    // Both are references, so the names and the instance must outlive this object; answer() keeps
    // them in locals for that long.
    const std::vector<std::string_view>& names_;
    const WmiInstance& values_;
};

// VBScript's "If x = True": a boolean true or the number -1; Null, Empty and a missing property never
// qualify.
bool isTrue(const Variant& v) {
    switch (v.kind) {
        case Variant::Kind::Bool:
            return v.boolean;
        case Variant::Kind::Int:
            // VBScript's True is -1 as a number, so 1 does not qualify.
            return v.integer == -1;
        case Variant::Kind::Double:
            return v.number == -1.0;
        default:
            return false;
    }
}

// One line's text; nullopt where the script's expression fails at run time.
std::optional<std::string> lineText(const LineSpec& line, const InstanceValues& values) {
    std::string out(line.label);
    switch (line.shape) {
        case LineShape::Value: {
            auto text = vb::concatText(values[line.property]);
            if (!text) return std::nullopt;
            return out + *text;
        }
        case LineShape::RoundedQuotient: {
            // With a divisor of 1024, the text "2560" becomes 2.5 and rounds to 2, the even
            // neighbour.
            vb::Operand n = vb::operand(values[line.property]);
            if (n.kind == vb::Operand::Kind::Error) return std::nullopt;
            // Null divided and rounded stays Null, which "&" shows as nothing: the label and the unit remain.
            if (n.kind == vb::Operand::Kind::Number)
                out += text::numberToText(vb::roundHalfEven(n.value / line.divisor));
            return out + std::string(line.unit);
        }
        case LineShape::Pair: {
            auto first = vb::concatText(values[line.property]);
            auto second = vb::concatText(values[line.second]);
            // A Null half is empty text, not a failure, so the joiner still appears beside the
            // other half.
            if (!first || !second) return std::nullopt;
            return out + *first + std::string(line.joiner) + *second;
        }
    }
    return std::nullopt;
}

std::string answer(Wmi& wmi, const CategorySpec& category) {
    const std::vector<std::string_view> names = queriedProperties(category);
    const std::vector<WmiInstance> found = wmi.instances(category.className, names);
    for (const WmiInstance& instance : found) {
        InstanceValues values(names, instance);
        if (!category.qualifier.empty() && !isTrue(values[category.qualifier])) continue;
        std::string text;
        for (std::size_t i = 0; i < category.lines.size(); ++i) {
            auto line = lineText(category.lines[i], values);
            // One failing line discards the lines already built, and neither a later instance nor
            // the fallback class is tried.
            if (!line) return {};
            if (i > 0) text += "\r\n";
            text += *line;
        }
        return text;
    }
    // The fallback needs an empty result set: instances that all fail the qualifier give an empty
    // answer instead.
    if (found.empty() && category.whenNoInstance != nullptr) return answer(wmi, *category.whenNoInstance);
    return {};
}

}  // namespace

void announceHardwareQueries(Wmi& wmi, std::span<const int> categories) {
    std::vector<std::vector<std::string_view>> properties;
    properties.reserve(categories.size());  // the queries below point into these lists
    std::vector<WmiQuery> queries;
    for (int number : categories) {
        const CategorySpec& category = hardwareCategory(number);
        properties.push_back(queriedProperties(category));
        queries.push_back({category.className, properties.back()});
    }
    wmi.prefetch(queries);
}

std::string queryHardwareInfo(Wmi& wmi, int category) {
    return text::trim(answer(wmi, hardwareCategory(category)));
}

}  // namespace xl
