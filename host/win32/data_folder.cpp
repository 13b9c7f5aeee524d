// The program's machine-wide data folder, the owner and access list of what is in it, and the one-step
// replacement of a file there.
//
// The program runs elevated, while any user may make folders in %ProgramData%. A folder of the program's name
// that another user made first, or a link placed there, would let that user read, swap or redirect what the
// program writes and later applies to the machine. So the folder is made owned by the administrators with
// access for them and the system only (users may read), and the routines check security() before they trust
// an existing one.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "host/win32/files.h"
#include "host/win32/long_path.h"
#include "host/win32/text.h"

namespace xl::win32 {

namespace {

// Owned by the administrators; full control for the system and the administrators, read for users; nothing
// inherited from %ProgramData% (which lets users add files to folders they did not make).
constexpr wchar_t kFolderAccess[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
// The same list when the system will not give the folder that owner (a run without the administrators'
// group): the folder is then the running user's, and the routines refuse it with a box that says so.
constexpr wchar_t kFolderAccessOwnOwner[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
// A file replaced in the folder: owned by the administrators, its list inherited from the folder.
constexpr wchar_t kFileOwner[] = L"O:BA";

struct LocalFreeDeleter {
    void operator()(void* p) const noexcept { ::LocalFree(p); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

LocalMemory descriptorOf(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return LocalMemory(descriptor);
}

std::wstring programDataPath() {
    PWSTR path = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path))) return {};
    std::wstring out(path);
    ::CoTaskMemFree(path);
    return out;
}

bool makeFolder(const std::wstring& path, const wchar_t* sddl) {
    const LocalMemory descriptor = descriptorOf(sddl);
    if (!descriptor) return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return ::CreateDirectoryW(path.c_str(), &attributes);
}

// Wine keeps no owner or access list: every file there reads back as the running user's with a default list.
// XL_WINE_KEEPS_SECURITY=1 (for tests) makes the program take what Wine reports at its word all the same.
bool securityKept() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (!wine) return true;
    wchar_t value[4] = {};
    return ::GetEnvironmentVariableW(L"XL_WINE_KEEPS_SECURITY", value, 4) == 1 && value[0] == L'1';
}

std::string sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return {};
    const LocalMemory owned(text);
    return narrow(text);
}

// "DOMAIN\name" as the system names the account; its SID when it has no name.
std::string accountName(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (!::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return sidText(sid);
    return domain[0] != L'\0' ? narrow(std::wstring(domain) + L"\\" + name) : narrow(name);
}

void readAccessList(const ACL* acl, PlaceSecurity& place) {
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(const_cast<ACL*>(acl), i, &raw)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        AccessEntry entry;
        entry.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_DENIED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_ACE_TYPE: {
                // These share one layout: header, mask, SID.
                const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
                auto* sid = const_cast<DWORD*>(&ace->SidStart);
                entry.allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                               header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
                entry.rights = ace->Mask;
                entry.sid = sidText(sid);
                entry.account = accountName(sid);
                break;
            }
            default: {
                // Object entries belong to directory objects, not files: one that allows is taken as
                // allowing an unknown account everything.
                const bool denies = header->AceType == ACCESS_DENIED_OBJECT_ACE_TYPE ||
                                    header->AceType == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE ||
                                    header->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE;
                if (denies) continue;
                entry.rights = GENERIC_ALL;
                entry.account = "（未知类型的访问项 " + std::to_string(header->AceType) + "）";
                break;
            }
        }
        place.access.push_back(std::move(entry));
    }
}

}  // namespace

std::string Win32Files::machineDataFolder(std::string_view name, bool create) {
    const std::wstring base = programDataPath();
    if (base.empty() || name.empty()) return {};
    const std::wstring path = base + L"\\" + widen(name);
    if (create && !makeFolder(path, kFolderAccess) && ::GetLastError() == ERROR_INVALID_OWNER)
        makeFolder(path, kFolderAccessOwnOwner);
    // An existing folder is left as it is: security() tells whether it can be trusted.
    return narrow(path);
}

PlaceSecurity Win32Files::security(std::string_view path) {
    const std::wstring name = apiPath(path);
    PlaceSecurity place;
    UniqueFile file(::CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!file) {
        place.error = ::GetLastError();
        return place;
    }
    place.attributes = attributesOf(file.get(), name);
    if (place.attributes == INVALID_FILE_ATTRIBUTES) {
        place.error = ::GetLastError() != 0 ? ::GetLastError() : ERROR_ACCESS_DENIED;
        place.attributes = 0;
        return place;
    }
    LARGE_INTEGER size{};
    if (!(place.attributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileSizeEx(file.get(), &size))
        place.size = static_cast<std::uint64_t>(size.QuadPart);

    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (const DWORD error = ::GetSecurityInfo(file.get(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                              nullptr, &acl, nullptr, &descriptor);
        error != ERROR_SUCCESS) {
        place.error = error;
        return place;
    }
    const LocalMemory owned(descriptor);
    place.kept = securityKept();
    if (owner != nullptr) {
        place.ownerSid = sidText(owner);
        place.owner = accountName(owner);
    }
    place.hasAccessList = acl != nullptr;
    if (acl != nullptr) readAccessList(acl, place);
    return place;
}

namespace {

constexpr int kReplaceNames = 10;  // NAME.new, NAME.new1, ... NAME.new9

}  // namespace

bool Win32Files::replaceFile(std::string_view path, std::string_view bytes) {
    const std::wstring target = apiPath(path);
    // The new content goes to a new file beside the target, NAME.new or, when a file or folder already has
    // that name, NAME.new1 to NAME.new9. Whatever has those names is never touched: it may be the user's own.
    std::wstring fresh;
    UniqueFile file;
    LocalMemory ownerDescriptor = descriptorOf(kFileOwner);
    for (int attempt = 0; attempt < kReplaceNames && !file; ++attempt) {
        fresh = target + L".new" + (attempt == 0 ? std::wstring() : std::to_wstring(attempt));
        // Owned by the administrators, so that the running user's other (unelevated) programs cannot change
        // its list; where the system will not give that owner, the file is the running user's.
        SECURITY_ATTRIBUTES owned{sizeof owned, ownerDescriptor.get(), FALSE};
        file.reset(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, ownerDescriptor ? &owned : nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file && ::GetLastError() == ERROR_INVALID_OWNER) {
            ownerDescriptor.reset();
            file.reset(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        }
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS &&
            ::GetLastError() != ERROR_ACCESS_DENIED)  // a folder of that name answers "access denied"
            return false;
    }
    if (!file) return false;
    bool written = true;
    while (written && !bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        written = ::WriteFile(file.get(), bytes.data(), chunk, &done, nullptr) && done != 0;
        bytes.remove_prefix(done);
    }
    // On the disk before the rename: a power loss must not leave the record's name on an empty file.
    written = written && ::FlushFileBuffers(file.get());
    file.reset();
    if (!written) {
        ::DeleteFileW(fresh.c_str());
        return false;
    }
    if (::MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(fresh.c_str());
    return false;
}

}  // namespace xl::win32
