/*
 * Reads and writes single registry values and lists the value names of a key. Each path is split
 * at its last backslash, the key is opened in the 64-bit view, and the handle lives only for that
 * call. Text crosses this boundary as UTF-8 without a closing NUL and is stored as UTF-16 with
 * one; other types pass through as raw bytes. The text methods are built on the typed ones, so
 * both follow the same path and conversion rules.
 */
#include "host/win32/registry.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "host/win32/text.h"
#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

// Null for a value outside the enumeration; callers check for it before they touch the registry.
HKEY rootKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::CurrentUser:
            return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine:
            return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users:
            return HKEY_USERS;
    }
    return nullptr;
}

struct KeyAndValue {
    std::wstring key;
    std::wstring value;
};

// "Software\App\Mode" gives the key "Software\App" and the value "Mode". A path ending in a
// backslash gives an empty value name, which is the key's default value. Without a backslash there
// is no key part and the path is refused.
std::optional<KeyAndValue> splitPath(std::string_view path) {
    std::wstring wide = widen(path);
    std::size_t slash = wide.find_last_of(L'\\');
    if (slash == std::wstring::npos) return std::nullopt;
    return KeyAndValue{wide.substr(0, slash), wide.substr(slash + 1)};
}

// KEY_WOW64_64KEY: a value under HKLM\Software is the same one for 32- and 64-bit programs.
UniqueKey openKey(HKEY base, const std::wstring& key, REGSAM access) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(base, key.c_str(), 0, access | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return UniqueKey{};
    return UniqueKey(opened);
}

struct RawValue {
    DWORD type = 0;
    std::string bytes;
};

// The value may change size between the two reads; retry a few times rather than truncate it.
std::optional<RawValue> queryRaw(HKEY key, const std::wstring& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = 0;
        if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::string bytes(size, '\0');
        DWORD got = size;
        LONG r = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                                    &got);
        // The value grew after its size was asked: start over with a fresh size. After four such
        // rounds the value counts as unreadable.
        if (r == ERROR_MORE_DATA) continue;
        if (r != ERROR_SUCCESS) return std::nullopt;
        // The value may also have shrunk in between; keep only the bytes really delivered.
        bytes.resize(got);
        return RawValue{type, std::move(bytes)};
    }
    return std::nullopt;
}

// REG_MULTI_SZ is deliberately not text here: its inner NULs separate entries, so it travels as
// raw bytes.
bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// A text value's UTF-16 bytes, stored with or without its NUL, as UTF-8.
std::string textOf(const std::string& bytes) {
    // Whole characters only: 5 bytes give 2 characters and the odd byte is dropped, which also
    // bounds the copy below.
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
    return narrow(wide);
}

}  // namespace

// Numbers come back as unsigned decimal, so a DWORD of 0xFFFFFFFF reads "4294967295". The default
// stands in for a missing or unreadable value and for other types, but not for a stored empty
// text, which comes back as "".
std::string Win32Registry::readText(RegistryRoot root, std::string_view path, std::string_view defaultText) {
    auto value = readValue(root, path);
    if (!value) return std::string(defaultText);
    if (value->type == REG_DWORD && value->data.size() >= sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, value->data.data(), sizeof number);
        return std::to_string(number);
    }
    if (!isText(value->type)) return std::string(defaultText);
    return value->data;
}

// The value becomes REG_SZ whatever type it had before, so an existing REG_EXPAND_SZ loses its
// expansion. Use writeValue to keep a type.
bool Win32Registry::writeText(RegistryRoot root, std::string_view path, std::string_view text) {
    return writeValue(root, path, RegistryValue{REG_SZ, std::string(text)});
}

std::optional<RegistryValue> Win32Registry::readValue(RegistryRoot root, std::string_view path) {
    HKEY base = rootKey(root);
    auto parts = splitPath(path);
    if (base == nullptr || !parts) return std::nullopt;
    UniqueKey key = openKey(base, parts->key, KEY_QUERY_VALUE);
    if (key.get() == nullptr) return std::nullopt;
    auto raw = queryRaw(key.get(), parts->value);
    if (!raw) return std::nullopt;
    if (isText(raw->type)) return RegistryValue{raw->type, textOf(raw->bytes)};
    // Here data holds the stored bytes unchanged, not UTF-8; the type tells a caller which of the
    // two it has.
    return RegistryValue{raw->type, std::move(raw->bytes)};
}

bool Win32Registry::writeValue(RegistryRoot root, std::string_view path, const RegistryValue& value) {
    HKEY base = rootKey(root);
    auto parts = splitPath(path);
    if (base == nullptr || !parts) return false;
    HKEY created = nullptr;
    // Creates the key and any missing parents, or opens the existing one. A key created here
    // remains even if setting the value then fails.
    if (::RegCreateKeyExW(base, parts->key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                          &created, nullptr) != ERROR_SUCCESS)
        return false;
    UniqueKey key(created);
    std::string bytes = value.data;
    if (isText(value.type)) {
        std::wstring wide = widen(value.data);
        // The registry expects the closing NUL to be counted in the size: "ab" is written as 3
        // characters, 6 bytes.
        bytes.assign(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
    }
    return ::RegSetValueExW(key.get(), parts->value.c_str(), 0, value.type,
                            reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

// An empty list can mean a key without values or one that could not be opened or queried. An empty
// string among the names is the key's default value.
std::vector<std::string> Win32Registry::valueNames(RegistryRoot root, std::string_view keyPath) {
    HKEY base = rootKey(root);
    if (base == nullptr) return {};
    UniqueKey key = openKey(base, widen(keyPath), KEY_QUERY_VALUE);
    if (key.get() == nullptr) return {};
    DWORD count = 0, longest = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> names;
    // The reported longest name does not count its NUL, but the enumeration needs room for it.
    std::wstring name(longest + 1, L'\0');
    for (DWORD i = 0; i < count; ++i) {
        // Reset each round, because the call replaces the capacity with the length of the name it
        // read.
        DWORD length = static_cast<DWORD>(name.size());
        if (::RegEnumValueW(key.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;  // the key changed under us: what was read so far
        names.push_back(narrow(std::wstring_view(name.data(), length)));
    }
    return names;
}

}  // namespace xl::win32
