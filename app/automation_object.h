// An automation object held for as long as a routine needs it, released when the holder goes away, and the
// conversions of the values that automation calls yield.
//
// Walking an object graph late-bound means many short-lived intermediate objects; holding each in one of
// these makes "release every object obtained" true on every path, early returns included.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/host.h"

namespace xl {

class AutomationObject {
  public:
    AutomationObject() = default;
    // Takes over `id` (0: holds nothing); it is released through `automation`.
    AutomationObject(Automation& automation, ObjectId id) noexcept;
    AutomationObject(AutomationObject&& other) noexcept;
    AutomationObject& operator=(AutomationObject&& other) noexcept;
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;
    ~AutomationObject() { reset(); }

    // The object created from a programmatic identifier; empty when creation fails.
    static AutomationObject create(Automation& automation, std::string_view progId);

    explicit operator bool() const noexcept { return id_ != 0; }
    ObjectId id() const noexcept { return id_; }
    void reset() noexcept;

    // A plain value. On an empty holder nothing is called and the value is empty; an object that comes back
    // where a value was expected is released at once and gives an empty value, so nothing can leak.
    Variant get(std::string_view name, std::initializer_list<Variant> args = {});
    Variant call(std::string_view name, std::initializer_list<Variant> args = {});
    bool put(std::string_view name, const Variant& value);

    // An object result, held; empty when the call fails or yields something other than an object.
    AutomationObject getObject(std::string_view name, std::initializer_list<Variant> args = {});
    AutomationObject callObject(std::string_view name, std::initializer_list<Variant> args = {});

  private:
    Variant value(Variant v);
    AutomationObject object(const Variant& v);

    Automation* automation_ = nullptr;
    ObjectId id_ = 0;
};

// Conversions as automation's own coercions make them; a value of another kind gives the empty result.
bool isNumber(const Variant& v);            // Int, Double, or a Text that is a number
double variantNumber(const Variant& v);     // Int, Double, Text read as a decimal number exactly; else 0
std::string variantText(const Variant& v);  // Text; numbers through the host's number-to-text; else ""
bool variantBool(const Variant& v);         // Bool; a non-zero number; the texts "true" or a non-zero number

}  // namespace xl
