/*
 * Reads account and profile facts from the system and hands them on as UTF-8 text. Account lookups
 * end in a pair of SID text and account name: a name is first turned into a SID, and the display
 * name is then read back from that SID. The profile list comes straight from the registry, one
 * entry per subkey. No state is kept between calls, so each answer reflects the system at that
 * moment.
 */
#include "host/win32/profiles.h"

#include <windows.h>
// windows.h first
#include <sddl.h>
#include <wtsapi32.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/win32/text.h"
#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

constexpr wchar_t kProfileListKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// Opens for reading in the 64-bit view, so a 32-bit build sees the same profile list. A failure of
// whatever kind gives an empty handle.
UniqueKey openKey(HKEY base, const wchar_t* key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(base, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return UniqueKey{};
    return UniqueKey(opened);
}

// A text value as stored (REG_EXPAND_SZ not expanded); "" when missing or of another type.
std::string textValue(HKEY key, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return {};
    // One spare character also covers an odd byte count. "C:\Users" stored with its NUL is 18
    // bytes: the buffer gets 10 characters, 9 are kept after the read, and trimming the NUL leaves
    // 8.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) !=
        ERROR_SUCCESS)
        return {};
    text.resize(got / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return narrow(text);
}

// The text is allocated by the system and must go back through LocalFree, so it is copied first.
// Empty on failure, which callers take as "no account".
std::string sidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return {};
    std::string out = narrow(text);
    ::LocalFree(text);
    return out;
}

// "DOMAIN\name"; "" when the system cannot name the SID.
std::string accountName(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use{};
    if (!::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return {};
    // After success domainSize is the length without the NUL, so 0 means there is no domain and no
    // backslash is put in front.
    return domainSize > 0 ? narrow(domain) + "\\" + narrow(name) : narrow(name);
}

std::optional<Account> lookUpName(const std::wstring& name) {
    DWORD sidSize = 0, domainSize = 0;
    SID_NAME_USE use{};
    ::LookupAccountNameW(nullptr, name.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    // The first call has no buffers and is expected to fail; its result is the sizes. A SID size
    // still at 0 means the name was not resolved.
    if (sidSize == 0) return std::nullopt;
    std::vector<BYTE> sid(sidSize);
    std::wstring domain(domainSize + 1, L'\0');
    if (!::LookupAccountNameW(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use))
        return std::nullopt;
    // Reading the name back from the SID gives the system's own spelling and domain, whatever form
    // the caller used.
    Account account{sidText(sid.data()), accountName(sid.data())};
    if (account.sid.empty()) return std::nullopt;
    // The SID is what identifies the account, so a failed reverse lookup costs only the display
    // name.
    if (account.name.empty()) account.name = narrow(name);
    return account;
}

// One text of the process's own session; "" when it has none or cannot be asked.
std::wstring sessionText(WTS_INFO_CLASS what) {
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &buffer,
                                       &bytes) ||
        buffer == nullptr)
        return {};
    std::wstring text(buffer);
    ::WTSFreeMemory(buffer);
    return text;
}

}  // namespace

std::optional<ProfileList> Win32Profiles::profileList() {
    UniqueKey list = openKey(HKEY_LOCAL_MACHINE, kProfileListKey);
    if (!list) return std::nullopt;
    ProfileList out;
    out.profilesFolder = textValue(list.get(), L"ProfilesDirectory");
    out.publicFolder = textValue(list.get(), L"Public");
    out.defaultFolder = textValue(list.get(), L"Default");
    out.programData = textValue(list.get(), L"ProgramData");
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // In and out: capacity going in, length without the NUL coming out, so it must be set
        // afresh for each subkey.
        DWORD size = 256;
        const LONG r = ::RegEnumKeyExW(list.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_MORE_DATA) continue;  // no SID is that long: not a profile
        if (r != ERROR_SUCCESS) break;
        ProfileEntry entry;
        entry.sid = narrow(std::wstring(name, size));
        const std::wstring subkey = std::wstring(kProfileListKey) + L"\\" + name;
        // A profile whose key cannot be opened stays in the list with an empty folder.
        if (UniqueKey profile = openKey(HKEY_LOCAL_MACHINE, subkey.c_str()))
            entry.folder = textValue(profile.get(), L"ProfileImagePath");
        // A loaded user hive appears under HKEY_USERS with the SID as its key name, so being able
        // to open that key is the test.
        entry.hiveLoaded = static_cast<bool>(openKey(HKEY_USERS, name));
        out.profiles.push_back(std::move(entry));
    }
    return out;
}

Account Win32Profiles::processAccount() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // The sizing call fails by design; only the size it reports counts.
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    // The SID lies inside the buffer, which must therefore outlive both lookups below.
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    return Account{sidText(sid), accountName(sid)};
}

std::optional<Account> Win32Profiles::desktopUser() {
    // The session's user, not the process's: elevated by another administrator, the process still runs in
    // the session of the person who asked for it. Session 0 (services, tasks) has no user name.
    const std::wstring user = sessionText(WTSUserName);
    if (user.empty()) return std::nullopt;
    const std::wstring domain = sessionText(WTSDomainName);
    // The domain keeps a local and a domain account of the same name apart.
    return lookUpName(domain.empty() ? user : domain + L"\\" + user);
}

std::optional<Account> Win32Profiles::findAccount(std::string_view nameOrSid) {
    const std::wstring wide = widen(nameOrSid);
    if (wide.starts_with(L"S-") || wide.starts_with(L"s-")) {
        PSID sid = nullptr;
        if (!::ConvertStringSidToSidW(wide.c_str(), &sid)) return std::nullopt;
        // Converting back gives the SID in its standard text form. The name may stay empty, as for
        // a deleted account, and the SID is still returned.
        Account account{sidText(sid), accountName(sid)};
        ::LocalFree(sid);
        if (account.sid.empty()) return std::nullopt;
        return account;
    }
    return lookUpName(wide);
}

}  // namespace xl::win32
