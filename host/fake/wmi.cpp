/*
 * Answers WMI queries from instances the test has stored by class. Class and property names are
 * lowered both when stored and when asked for, so ASCII letter case does not matter. Queries and
 * prefetches go into separate lists in the caller's spelling, and a prefetch does nothing beyond
 * that.
 */
#include "host/fake/wmi.h"

#include "host/fake/failures.h"
#include "host/fake/wildcard.h"

namespace xl::fake {

namespace {

std::string queryText(std::string_view className, std::span<const std::string_view> properties) {
    std::string text = std::string(className) + ":";
    // The comma goes before each property but the first; with no properties the text is just
    // "Class:".
    for (std::size_t i = 0; i < properties.size(); ++i) text += (i ? "," : "") + std::string(properties[i]);
    return text;
}

}  // namespace

void FakeWmi::setClass(std::string_view className, std::vector<std::map<std::string, Variant>> instances) {
    std::vector<std::map<std::string, Variant>> stored;
    for (auto& instance : instances) {
        std::map<std::string, Variant> byLower;
        // Names that differ only in case fall together here, and the one later in the map's order
        // wins.
        for (auto& [name, value] : instance) byLower[asciiLower(name)] = value;
        stored.push_back(std::move(byLower));
    }
    std::lock_guard lock(mu_);
    // Replaces the whole earlier set of the class rather than adding to it.
    classes_[asciiLower(className)] = std::move(stored);
}

std::vector<std::string> FakeWmi::queries() const {
    std::lock_guard lock(mu_);
    return queries_;
}

std::vector<std::string> FakeWmi::prefetches() const {
    std::lock_guard lock(mu_);
    return prefetches_;
}

std::vector<WmiInstance> FakeWmi::instances(std::string_view className,
                                            std::span<const std::string_view> properties) {
    {
        std::lock_guard lock(mu_);
        // Recorded before the failure switch and the lookup, so failed queries and those for
        // unknown classes are listed too; both return an empty result.
        queries_.push_back(queryText(className, properties));
    }
    std::vector<WmiInstance> out;
    if (failures_.fails(HostCall::WmiInstances, className)) return out;
    std::lock_guard lock(mu_);
    auto it = classes_.find(asciiLower(className));
    if (it == classes_.end()) return out;
    for (const auto& instance : it->second) {
        WmiInstance values;
        for (std::string_view p : properties) {
            auto v = instance.find(asciiLower(p));
            // Values follow the order of the requested properties, and an absent one still takes
            // its place, so positions match the request.
            values.push_back(v == instance.end() ? Variant::missing() : v->second);
        }
        out.push_back(std::move(values));
    }
    return out;
}

void FakeWmi::prefetch(std::span<const WmiQuery> queries) {
    std::lock_guard lock(mu_);
    for (const WmiQuery& q : queries) prefetches_.push_back(queryText(q.className, q.properties));
}

}  // namespace xl::fake
