/*
 * Keeps typed values in one map keyed by root, lower-cased key path and lower-cased value name, so
 * lookups ignore case. keyOf splits a path into that form, and store keeps the first spelling of
 * the name beside the data. Tests use set and value, which bypass the scripted failures; the
 * service methods ask failures_ first, and only their successful writes enter the write logs. A
 * key has no entry of its own and shows only through its values.
 */
#include "host/fake/registry.h"

#include <stdexcept>

#include "host/fake/failures.h"
#include "host/fake/wildcard.h"

namespace xl::fake {

namespace {

constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2, kRegDword = 4;

std::string_view lastComponent(std::string_view path) {
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // returned.
    return path.substr(path.find_last_of('\\') + 1);
}

// "A\B\" and "A\B" name the same key.
std::string keyName(std::string_view keyPath) {
    while (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
    return asciiLower(keyPath);
}

}  // namespace

RegistryValue regText(std::string_view text, std::uint32_t type) {
    return {type, std::string(text)};
}

RegistryValue regDword(std::uint32_t number) {
    std::string bytes(4, '\0');
    // Lowest byte first: 258 becomes 02 01 00 00.
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return {kRegDword, bytes};
}

std::optional<std::string> textOf(const RegistryValue& value) {
    // A REG_DWORD of fewer than 4 bytes falls through to nullopt instead of being read past its
    // end.
    if (value.type == kRegDword && value.data.size() >= 4) {
        std::uint32_t number = 0;
        // The cast to unsigned char keeps a byte such as FF from being sign-extended to FFFFFFFF
        // and spoiling the higher bytes.
        for (std::size_t i = 0; i < 4; ++i)
            number |= static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[i])) << (8 * i);
        return std::to_string(number);
    }
    if (value.type == kRegSz || value.type == kRegExpandSz) return value.data;
    return std::nullopt;
}

std::optional<FakeRegistry::Key> FakeRegistry::keyOf(RegistryRoot root, std::string_view path) {
    std::size_t slash = path.find_last_of('\\');
    if (slash == std::string_view::npos) return std::nullopt;  // a value needs its key, as on Windows
    // "Software\App\Lang" gives the key "software\app" and the value "lang".
    return Key{root, keyName(path.substr(0, slash)), asciiLower(path.substr(slash + 1))};
}

void FakeRegistry::store(const Key& key, std::string_view path, const RegistryValue& value) {
    // try_emplace leaves an existing entry alone, so writing "LANG" over "Lang" replaces the type
    // and data while valueNames still lists "Lang".
    auto [it, added] = values_.try_emplace(key, Stored{std::string(lastComponent(path)), value});
    if (!added) it->second.value = value;
}

// ---- scripting and inspection

void FakeRegistry::set(RegistryRoot root, std::string_view path, const RegistryValue& value) {
    auto key = keyOf(root, path);
    // The path comes from the test's script here, so a bad one throws; the service methods just
    // report failure.
    if (!key) throw std::invalid_argument("a registry path names its key and value: " + std::string(path));
    std::lock_guard lock(mu_);
    store(*key, path, value);
}

std::optional<RegistryValue> FakeRegistry::value(RegistryRoot root, std::string_view path) const {
    auto key = keyOf(root, path);
    if (!key) return std::nullopt;
    std::lock_guard lock(mu_);
    auto it = values_.find(*key);
    if (it == values_.end()) return std::nullopt;
    return it->second.value;
}

std::vector<std::string> FakeRegistry::textWrites() const {
    std::lock_guard lock(mu_);
    return textWrites_;
}

std::vector<RegistryValue> FakeRegistry::valueWrites() const {
    std::lock_guard lock(mu_);
    return valueWrites_;
}

// ---- the service

std::string FakeRegistry::readText(RegistryRoot root, std::string_view path, std::string_view defaultText) {
    if (failures_.fails(HostCall::ReadText, path)) return std::string(defaultText);
    // value() takes mu_ itself, so it must be called without the lock held.
    std::optional<RegistryValue> v = value(root, path);
    std::optional<std::string> text = v ? textOf(*v) : std::nullopt;
    return text ? *text : std::string(defaultText);
}

bool FakeRegistry::writeText(RegistryRoot root, std::string_view path, std::string_view text) {
    if (failures_.fails(HostCall::WriteText, path)) return false;
    auto key = keyOf(root, path);
    if (!key) return false;
    std::lock_guard lock(mu_);
    // Stores a REG_SZ whatever the type was before, so a REG_EXPAND_SZ value changes type.
    store(*key, path, regText(text));
    textWrites_.push_back(std::string(path) + "=" + std::string(text));
    return true;
}

std::optional<RegistryValue> FakeRegistry::readValue(RegistryRoot root, std::string_view path) {
    if (failures_.fails(HostCall::ReadValue, path)) return std::nullopt;
    return value(root, path);
}

bool FakeRegistry::writeValue(RegistryRoot root, std::string_view path, const RegistryValue& value) {
    if (failures_.fails(HostCall::WriteValue, path)) return false;
    auto key = keyOf(root, path);
    if (!key) return false;
    std::lock_guard lock(mu_);
    store(*key, path, value);
    valueWrites_.push_back(value);
    return true;
}

std::vector<std::string> FakeRegistry::valueNames(RegistryRoot root, std::string_view keyPath) {
    std::vector<std::string> names;
    // A scripted failure looks the same as a key without values: an empty list.
    if (failures_.fails(HostCall::ValueNames, keyPath)) return names;
    const std::string key = keyName(keyPath);
    std::lock_guard lock(mu_);
    for (const auto& [k, stored] : values_)
        if (std::get<0>(k) == root && std::get<1>(k) == key) names.push_back(stored.name);
    return names;
}

}  // namespace xl::fake
