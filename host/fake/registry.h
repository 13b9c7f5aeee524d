// The registry: two roots (the current user's and the machine's), each a map of values kept with their type.
// Key and value names are matched case-insensitively, as Windows matches them; a key's value names are listed
// in name order, each as first written.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;

// Typed values for scripting: regText("x"), regDword(32).
RegistryValue regText(std::string_view text, std::uint32_t type = 1);  // REG_SZ, or REG_EXPAND_SZ with 2
RegistryValue regDword(std::uint32_t number);                          // its 4 little-endian bytes
// A value as text, as the Windows host reads it: a text type as it is, a REG_DWORD as its decimal; nullopt
// for any other type.
std::optional<std::string> textOf(const RegistryValue& value);

class FakeRegistry final : public Registry {
  public:
    explicit FakeRegistry(const Failures& failures) : failures_(failures) {}

    // ---- scripting and inspection
    void set(RegistryRoot root, std::string_view path, const RegistryValue& value);
    std::optional<RegistryValue> value(RegistryRoot root, std::string_view path) const;
    std::vector<std::string> textWrites() const;     // every writeText, "path=text", in order
    std::vector<RegistryValue> valueWrites() const;  // every writeValue that was made, in order

    // ---- the service
    // A value reads as textOf() says; missing, or of no text form, as the default text.
    std::string readText(RegistryRoot root, std::string_view path, std::string_view defaultText) override;
    bool writeText(RegistryRoot root, std::string_view path, std::string_view text) override;
    std::optional<RegistryValue> readValue(RegistryRoot root, std::string_view path) override;
    bool writeValue(RegistryRoot root, std::string_view path, const RegistryValue& value) override;
    std::vector<std::string> valueNames(RegistryRoot root, std::string_view keyPath) override;

  private:
    struct Stored {
        std::string name;  // the value's name as first written
        RegistryValue value;
    };
    using Key = std::tuple<RegistryRoot, std::string, std::string>;  // root, lower key path, lower value name

    static std::optional<Key> keyOf(RegistryRoot root, std::string_view path);
    void store(const Key& key, std::string_view path, const RegistryValue& value);  // caller holds mu_

    const Failures& failures_;
    mutable std::mutex mu_;
    std::map<Key, Stored> values_;
    std::vector<std::string> textWrites_;
    std::vector<RegistryValue> valueWrites_;
};

}  // namespace xl::fake
