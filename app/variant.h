// A value of an automation or WMI call, as it crosses the host boundary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace xl {

using ObjectId = std::uint64_t;  // 0: no object

struct Variant {
    // Missing: the object has no such property (not the same as a property that holds Null).
    enum class Kind { Empty, Null, Missing, Bool, Int, Double, Text, Object };

    Kind kind = Kind::Empty;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;
    ObjectId object = 0;

    static Variant empty() { return {}; }
    static Variant null() { return withKind(Kind::Null); }
    static Variant missing() { return withKind(Kind::Missing); }
    static Variant ofBool(bool b) {
        Variant v = withKind(Kind::Bool);
        v.boolean = b;
        return v;
    }
    static Variant ofInt(std::int64_t i) {
        Variant v = withKind(Kind::Int);
        v.integer = i;
        return v;
    }
    static Variant ofDouble(double d) {
        Variant v = withKind(Kind::Double);
        v.number = d;
        return v;
    }
    static Variant ofText(std::string s) {
        Variant v = withKind(Kind::Text);
        v.text = std::move(s);
        return v;
    }
    static Variant ofObject(ObjectId id) {
        Variant v = withKind(Kind::Object);
        v.object = id;
        return v;
    }

    bool isEmpty() const { return kind == Kind::Empty; }
    bool operator==(const Variant&) const = default;

  private:
    static Variant withKind(Kind k) {
        Variant v;
        v.kind = k;
        return v;
    }
};

}  // namespace xl
