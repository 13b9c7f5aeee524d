#include "host/win32/registry.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "host/win32/text.h"
#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

HKEY rootKey(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : nullptr;
}

struct KeyAndValue {
    std::wstring key;
    std::wstring value;
};

std::optional<KeyAndValue> splitPath(std::string_view path) {
    std::wstring wide = widen(path);
    std::size_t slash = wide.find_last_of(L'\\');
    if (slash == std::wstring::npos) return std::nullopt;
    return KeyAndValue{wide.substr(0, slash), wide.substr(slash + 1)};
}

}  // namespace

std::string Win32Registry::readText(RegistryRoot root, std::string_view path, std::string_view defaultText) {
    HKEY base = rootKey(root);
    auto parts = splitPath(path);
    if (base == nullptr || !parts) return std::string(defaultText);
    UniqueKey key;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(base, parts->key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return std::string(defaultText);
    key.reset(opened);

    // The value may change size between the two reads; retry a few times rather than truncate it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = 0;
        if (::RegQueryValueExW(key.get(), parts->value.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::string(defaultText);
        std::wstring buffer(size / sizeof(wchar_t) + 2, L'\0');
        DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        LONG r = ::RegQueryValueExW(key.get(), parts->value.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (r == ERROR_MORE_DATA) continue;
        if (r != ERROR_SUCCESS) return std::string(defaultText);
        if (type == REG_DWORD && bytes >= sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, buffer.data(), sizeof number);
            return std::to_string(number);
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::string(defaultText);
        buffer.resize(bytes / sizeof(wchar_t));
        while (!buffer.empty() && buffer.back() == L'\0')
            buffer.pop_back();  // stored with or without its NUL
        return narrow(buffer);
    }
    return std::string(defaultText);
}

bool Win32Registry::writeText(RegistryRoot root, std::string_view path, std::string_view text) {
    HKEY base = rootKey(root);
    auto parts = splitPath(path);
    if (base == nullptr || !parts) return false;
    HKEY created = nullptr;
    if (::RegCreateKeyExW(base, parts->key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                          nullptr) != ERROR_SUCCESS)
        return false;
    UniqueKey key(created);
    std::wstring wide = widen(text);
    auto bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key.get(), parts->value.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wide.c_str()), bytes) == ERROR_SUCCESS;
}

}  // namespace xl::win32
