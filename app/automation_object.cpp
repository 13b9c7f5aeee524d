/*
 * Gives each object identifier one owner, which releases it through the Automation it came from.
 * Results of outgoing calls pass through value() or object(), which decide whether a returned
 * identifier is released at once or handed to a new holder. Identifier 0 marks an empty holder,
 * and calls on one yield empty results, so a chain of lookups can run without a check at each
 * step. The free functions further down work on variants alone and share one test for numeric
 * text.
 */
#include "app/automation_object.h"

#include <span>
#include <utility>

#include "app/text_rules.h"

namespace xl {

AutomationObject::AutomationObject(Automation& automation, ObjectId id) noexcept
    : automation_(&automation), id_(id) {}

// Zeroing the source's identifier keeps its destructor from releasing the object a second time.
AutomationObject::AutomationObject(AutomationObject&& other) noexcept
    : automation_(other.automation_), id_(std::exchange(other.id_, 0)) {}

AutomationObject& AutomationObject::operator=(AutomationObject&& other) noexcept {
    // Without this test a self-move would release the object and leave the holder empty.
    if (this != &other) {
        // Must come first: the old identifier has to be released through the old automation_,
        // before both are overwritten.
        reset();
        automation_ = other.automation_;
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void AutomationObject::reset() noexcept {
    if (id_ != 0 && automation_ != nullptr) automation_->release(id_);
    id_ = 0;
}

AutomationObject AutomationObject::create(Automation& automation, std::string_view progId) {
    std::optional<ObjectId> id = automation.create(progId);
    return AutomationObject(automation, id.value_or(0));
}

Variant AutomationObject::value(Variant v) {
    if (v.kind == Variant::Kind::Object) {
        // Callers have checked id_, and a nonzero id_ is only ever set together with an
        // Automation, so the pointer is not null here.
        if (v.object != 0) automation_->release(v.object);
        return Variant{};
    }
    return v;
}

AutomationObject AutomationObject::object(const Variant& v) {
    // The new holder takes over the identifier, so the variant's copy must not be released as
    // well.
    if (v.kind == Variant::Kind::Object) return AutomationObject(*automation_, v.object);
    return AutomationObject(*automation_, 0);
}

Variant AutomationObject::get(std::string_view name, std::initializer_list<Variant> args) {
    if (id_ == 0) return Variant{};
    return value(automation_->get(id_, name, std::span<const Variant>(args.begin(), args.size())));
}

Variant AutomationObject::call(std::string_view name, std::initializer_list<Variant> args) {
    if (id_ == 0) return Variant{};
    return value(automation_->call(id_, name, std::span<const Variant>(args.begin(), args.size())));
}

bool AutomationObject::put(std::string_view name, const Variant& v) {
    return id_ != 0 && automation_->put(id_, name, v);
}

AutomationObject AutomationObject::getObject(std::string_view name, std::initializer_list<Variant> args) {
    if (id_ == 0) return {};
    return object(automation_->get(id_, name, std::span<const Variant>(args.begin(), args.size())));
}

AutomationObject AutomationObject::callObject(std::string_view name, std::initializer_list<Variant> args) {
    if (id_ == 0) return {};
    return object(automation_->call(id_, name, std::span<const Variant>(args.begin(), args.size())));
}

namespace {

// A text that is a decimal number as a whole (blanks around it allowed).
bool textIsNumber(std::string_view t) {
    std::string s = text::trim(t);
    if (s.empty()) return false;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digit = true;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Signs and points alone do not count: "-" and "." fail, while "5.", ".5" and " -1.5 " pass.
    // "1e5" and "1.2.3" were rejected in the loop.
    return digit;
}

}  // namespace

bool isNumber(const Variant& v) {
    switch (v.kind) {
        case Variant::Kind::Int:
        case Variant::Kind::Double:
            return true;
        case Variant::Kind::Text:
            return textIsNumber(v.text);
        default:
            return false;
    }
}

double variantNumber(const Variant& v) {
    switch (v.kind) {
        case Variant::Kind::Int:
            return static_cast<double>(v.integer);
        case Variant::Kind::Double:
            return v.number;
        case Variant::Kind::Text:
            // The whole text must pass first, so "12abc" gives 0, not 12.
            return textIsNumber(v.text) ? text::toNumber(text::trim(v.text)) : 0.0;
        // A Bool lands here too, so true gives 0.
        default:
            return 0.0;
    }
}

std::string variantText(const Variant& v) {
    switch (v.kind) {
        case Variant::Kind::Text:
            return v.text;
        case Variant::Kind::Int:
            return std::to_string(v.integer);
        case Variant::Kind::Double:
            return text::numberToText(v.number);
        default:
            return {};
    }
}

bool variantBool(const Variant& v) {
    switch (v.kind) {
        case Variant::Kind::Bool:
            return v.boolean;
        case Variant::Kind::Int:
            return v.integer != 0;
        case Variant::Kind::Double:
            return v.number != 0.0;
        case Variant::Kind::Text: {
            std::string t = text::trim(v.text);
            // Lowers ASCII letters only, so "TRUE" matches whatever the locale.
            for (char& c : t)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (t == "true") return true;
            // "-2" is true; "0" and "yes" are false.
            return textIsNumber(t) && text::toNumber(t) != 0.0;
        }
        default:
            return false;
    }
}

}  // namespace xl
