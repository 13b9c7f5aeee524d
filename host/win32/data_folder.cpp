// The program's machine-wide data folder and the one-step replacement of a file in it.
//
// The program runs elevated, while any user may make folders in %ProgramData%. A folder of the program's name
// that another user made first, or a link placed there, would let that user read, swap or redirect what the
// program writes and later applies to the machine. So the folder is made with access for administrators and
// the system only (users may read), and an existing one is used only when it is a real folder owned by the
// administrators, the system or the running user.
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

// Full control for the system and the administrators, read for users; nothing inherited from %ProgramData%
// (which lets users add files to folders they did not make).
constexpr wchar_t kFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

struct LocalFreeDeleter {
    void operator()(void* p) const noexcept { ::LocalFree(p); }
};

std::wstring programDataPath() {
    PWSTR path = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path))) return {};
    std::wstring out(path);
    ::CoTaskMemFree(path);
    return out;
}

bool makeFolder(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderAccess, SDDL_REVISION_1, &descriptor,
                                                                nullptr))
        return false;
    std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return ::CreateDirectoryW(path.c_str(), &attributes) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool isRunningUser(PSID sid) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::byte> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return false;
    return ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid) != FALSE;
}

bool trustedOwner(HANDLE folder) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    return owner != nullptr && (::IsWellKnownSid(owner, WinLocalSystemSid) ||
                                ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || isRunningUser(owner));
}

}  // namespace

std::string Win32Files::machineDataFolder(std::string_view name, bool create) {
    const std::wstring base = programDataPath();
    if (base.empty() || name.empty()) return {};
    const std::wstring path = base + L"\\" + widen(name);
    if (create && !makeFolder(path)) return {};

    UniqueFile folder(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    if (!folder) return {};
    const DWORD attributes = attributesOf(folder.get(), path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !trustedOwner(folder.get()))
        return {};
    return narrow(path);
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
    for (int attempt = 0; attempt < kReplaceNames && !file; ++attempt) {
        fresh = target + L".new" + (attempt == 0 ? std::wstring() : std::to_wstring(attempt));
        file.reset(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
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
