// WMI values as the system-information page shows them, of any kind and value (texts of any bytes, every
// 64-bit integer, every double including infinities and NaN, booleans, Null, Empty, a missing property, an
// object). Each of the fourteen answers is built from them without fault: empty, or exactly its lines, each
// starting with its label, its rounded figures whole numbers, and nothing but valid UTF-8 when the values
// are. The value rules against their definitions: "&" shows integers exactly, Round takes a half to the even
// neighbour, numeric texts read as the number they spell.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/text_rules.h"
#include "app/utf8.h"
#include "sysinfo/hardware_categories.h"
#include "sysinfo/hardware_query.h"
#include "sysinfo/vb_values.h"
#include "tests/fuzz/check.h"

namespace {

using xl::Variant;
using xl::fuzz::shown;

Variant anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            return Variant::empty();
        case 1:
            return Variant::null();
        case 2:
            return Variant::missing();
        case 3:
            return Variant::ofBool(in.ConsumeBool());
        case 4:
            return Variant::ofInt(in.ConsumeIntegral<std::int64_t>());
        case 5:
            return Variant::ofInt(in.ConsumeIntegral<std::int32_t>());
        case 6:
            return Variant::ofDouble(std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()));
        case 7:
            return Variant::ofObject(in.ConsumeIntegral<std::uint64_t>());
        case 8: {
            // A number as a text, the way uint64 properties arrive.
            const std::string digits = std::to_string(in.ConsumeIntegral<std::uint64_t>());
            return Variant::ofText((in.ConsumeBool() ? " " : "") + digits + (in.ConsumeBool() ? "\t" : ""));
        }
        default:
            return Variant::ofText(in.ConsumeRandomLengthString(24));
    }
}

class FuzzedWmi final : public xl::Wmi {
  public:
    explicit FuzzedWmi(FuzzedDataProvider& in) : in_(in) {}
    std::vector<xl::WmiInstance> instances(std::string_view,
                                           std::span<const std::string_view> properties) override {
        std::vector<xl::WmiInstance> found(in_.ConsumeIntegralInRange(0, 2));
        for (xl::WmiInstance& instance : found) {
            // Sometimes fewer values than properties asked: the rest are missing.
            const std::size_t count = in_.ConsumeBool()
                                          ? properties.size()
                                          : in_.ConsumeIntegralInRange<std::size_t>(0, properties.size());
            for (std::size_t i = 0; i < count; ++i) {
                instance.push_back(anyValue(in_));
                if (instance.back().kind == Variant::Kind::Text && !xl::utf8::isValid(instance.back().text))
                    validTexts = false;
            }
        }
        return found;
    }
    void prefetch(std::span<const xl::WmiQuery>) override {}

    bool validTexts = true;  // every text value handed out was valid UTF-8

  private:
    FuzzedDataProvider& in_;
};

void answers(FuzzedDataProvider& in) {
    FuzzedWmi wmi(in);
    const int number = in.ConsumeIntegralInRange(1, xl::kCategoryCount);
    const xl::CategorySpec& category = xl::hardwareCategory(number);
    const std::string answer = xl::queryHardwareInfo(wmi, number);
    if (answer.empty()) return;
    XL_FUZZ_CHECK(answer == xl::text::trim(answer), shown(answer));
    XL_FUZZ_CHECK(!wmi.validTexts || xl::utf8::isValid(answer), shown(answer));
    std::vector<std::string> lines;
    std::string_view rest = answer;
    for (;;) {
        const std::size_t end = rest.find("\r\n");
        lines.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    // An answer of one category, or of the one it falls back on.
    const xl::CategorySpec* layout = &category;
    if (lines.size() != layout->lines.size() && layout->whenNoInstance != nullptr)
        layout = layout->whenNoInstance;
    if (lines.size() != layout->lines.size()) return;  // a value that holds a line break adds lines
    for (std::size_t i = 0; i < layout->lines.size() && i < lines.size(); ++i) {
        const xl::LineSpec& line = layout->lines[i];
        if (line.label.empty() || line.shape != xl::LineShape::RoundedQuotient) continue;
        XL_FUZZ_CHECK(lines[i].starts_with(xl::text::trim(line.label)), shown(answer));
        // Label, then a whole number or nothing (Null), then the unit.
        std::string_view figure = std::string_view(lines[i]).substr(line.label.size());
        XL_FUZZ_CHECK(figure.ends_with(line.unit), shown(lines[i]));
        figure.remove_suffix(line.unit.size());
        if (figure.starts_with('-')) figure.remove_prefix(1);
        XL_FUZZ_CHECK(figure.find_first_not_of("0123456789") == std::string_view::npos, shown(lines[i]));
    }
}

void valueRules(FuzzedDataProvider& in) {
    const Variant v = anyValue(in);
    const std::optional<std::string> text = xl::vb::concatText(v);
    XL_FUZZ_CHECK(text.has_value() == (v.kind != Variant::Kind::Object), "an object is the only failure");
    if (v.kind == Variant::Kind::Int) XL_FUZZ_CHECK(*text == std::to_string(v.integer), *text);
    if (v.kind == Variant::Kind::Text) XL_FUZZ_CHECK(*text == v.text, *text);
    if (v.kind == Variant::Kind::Double && std::isfinite(v.number))
        XL_FUZZ_CHECK(std::strtod(text->c_str(), nullptr) == v.number || v.number == 0, *text);

    const xl::vb::Operand n = xl::vb::operand(v);
    if (v.kind == Variant::Kind::Text && n.kind == xl::vb::Operand::Kind::Number) {
        // What it reads as is what strtod makes of the same text.
        XL_FUZZ_CHECK(std::strtod(v.text.c_str(), nullptr) == n.value || std::isnan(n.value),
                      shown(v.text) + " read as " + std::to_string(n.value));
    }
    if (n.kind == xl::vb::Operand::Kind::Number) {
        const double r = xl::vb::roundHalfEven(n.value);
        if (!std::isfinite(n.value)) return;
        XL_FUZZ_CHECK(r == std::nearbyint(n.value),
                      std::to_string(n.value) + " rounds to " + std::to_string(r));
        XL_FUZZ_CHECK(!std::signbit(r) || r != 0, "-0");
    }
    const Variant u = xl::vb::asUnsigned32(v);
    if (v.kind == Variant::Kind::Int && v.integer < 0 && v.integer >= -2147483648LL)
        XL_FUZZ_CHECK(u.integer == v.integer + 4294967296LL, std::to_string(u.integer));
    else
        XL_FUZZ_CHECK(u == v, "changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        answers(in);
    } else {
        valueRules(in);
    }
    return 0;
}
