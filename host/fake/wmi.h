// WMI classes from fixtures: instances as property maps; every query and announced prefetch is recorded as
// "Class:Prop1,Prop2".
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;

class FakeWmi final : public Wmi {
  public:
    explicit FakeWmi(const Failures& failures) : failures_(failures) {}

    // The instances of a class (property names case-insensitive, as WMI's are).
    void setClass(std::string_view className, std::vector<std::map<std::string, Variant>> instances);
    std::vector<std::string> queries() const;
    std::vector<std::string> prefetches() const;

    std::vector<WmiInstance> instances(std::string_view className,
                                       std::span<const std::string_view> properties) override;
    void prefetch(std::span<const WmiQuery> queries) override;

  private:
    const Failures& failures_;
    mutable std::mutex mu_;
    std::map<std::string, std::vector<std::map<std::string, Variant>>> classes_;  // all names lower-case
    std::vector<std::string> queries_;
    std::vector<std::string> prefetches_;
};

}  // namespace xl::fake
