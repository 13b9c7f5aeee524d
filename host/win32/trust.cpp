// Authenticode: whether a file's signature is valid, and who signed it; for a file without one, whether a
// catalog of the system lists it.
#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// After the crypto headers it builds on.
#include <mscat.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "host/win32/files.h"
#include "host/win32/long_path.h"
#include "host/win32/text.h"

namespace xl::win32 {

namespace {

// SHA-256 thumbprints of the roots Microsoft signs its code and its updates under.
constexpr std::array<std::string_view, 4> kMicrosoftRoots{
    "F38406E540D7A9D90CB4A9479299640FFB6DF9E224ECC7A01C0D9558D8DAD77D",  // Microsoft Root Authority (1997)
    "885DE64C340E3EA70658F01E1145F957FCDA27AABEEA1AB9FAA9FDB0102D4077",  // Microsoft Root Certificate
                                                                         // Authority
    "DF545BF919A2439C36983B54CDFC903DFA4F37D3996D8D84B4C31EEC6F3C163E",  // Microsoft Root Certificate
                                                                         // Authority 2010
    "847DF6A78497943F27FC72EB93F9A637320A02B561D0A91B09E87A7807ED7C61",  // Microsoft Root Certificate
                                                                         // Authority 2011
};

// The verification's state (the signer and its chain) lives until it is closed.
class Verification {
  public:
    explicit Verification(const std::wstring& path) {
        file_.cbStruct = sizeof file_;
        file_.pcwszFilePath = path.c_str();
        data_.cbStruct = sizeof data_;
        data_.dwUIChoice = WTD_UI_NONE;
        data_.fdwRevocationChecks = WTD_REVOKE_NONE;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &file_;
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        status_ = static_cast<std::uint32_t>(
            ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_));
    }
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;
    ~Verification() {
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }
    std::uint32_t status() const { return status_; }
    // The first signer, with its chain from the signing certificate up to the root; null when there is none.
    CRYPT_PROVIDER_SGNR* signer() const {
        CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data_.hWVTStateData);
        return provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    }

  private:
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file_{};
    WINTRUST_DATA data_{};
    std::uint32_t status_ = 0;
};

std::string thumbprint(PCCERT_CONTEXT cert) {
    std::array<BYTE, 32> hash{};
    DWORD size = hash.size();
    if (!::CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, cert->pbCertEncoded,
                                 cert->cbCertEncoded, hash.data(), &size) ||
        size != hash.size())
        return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (BYTE b : hash) out.append({kHex[b >> 4], kHex[b & 15]});
    return out;
}

// One attribute of the certificate's subject (the first, when there are several); empty when it has none.
std::string subjectAttribute(PCCERT_CONTEXT cert, const char* oid) {
    void* type = const_cast<char*>(oid);
    DWORD size = ::CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, type, nullptr, 0);
    if (size <= 1) return {};
    std::wstring text(size, L'\0');
    size = ::CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, type, text.data(), size);
    text.resize(size > 0 ? size - 1 : 0);
    return narrow(text);
}

// The catalogs Windows keeps for its own files (system32\catroot\{F750E6C3-…}), named, not left to the
// default.
const GUID kSystemCatalogs = DRIVER_ACTION_VERIFY;

// A catalog administrator context for one hash algorithm (SHA-256 where the system has it, else SHA-1, as
// catalogs were made before Windows 8), released when it goes.
class CatalogAdmin {
  public:
    explicit CatalogAdmin(const wchar_t* algorithm) : algorithm_(algorithm) {
        if (algorithm_ == nullptr) {
            if (!::CryptCATAdminAcquireContext(&admin_, &kSystemCatalogs, 0)) admin_ = nullptr;
            return;
        }
        // Not in every system's wintrust: asked for by name.
        HMODULE wintrust = ::GetModuleHandleW(L"wintrust.dll");
        acquire2_ = wintrust ? reinterpret_cast<Acquire2>(reinterpret_cast<void*>(
                                   ::GetProcAddress(wintrust, "CryptCATAdminAcquireContext2")))
                             : nullptr;
        hash2_ = wintrust ? reinterpret_cast<Hash2>(reinterpret_cast<void*>(
                                ::GetProcAddress(wintrust, "CryptCATAdminCalcHashFromFileHandle2")))
                          : nullptr;
        if (acquire2_ == nullptr || hash2_ == nullptr ||
            !acquire2_(&admin_, &kSystemCatalogs, algorithm_, nullptr, 0))
            admin_ = nullptr;
    }
    CatalogAdmin(const CatalogAdmin&) = delete;
    CatalogAdmin& operator=(const CatalogAdmin&) = delete;
    ~CatalogAdmin() {
        if (admin_ != nullptr) ::CryptCATAdminReleaseContext(admin_, 0);
    }

    // True when a catalog of the system lists the file's hash. The file is read from its start.
    bool lists(HANDLE file) const {
        if (admin_ == nullptr) return false;
        std::array<BYTE, 64> hash{};
        DWORD size = hash.size();
        ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        const BOOL hashed = algorithm_ == nullptr
                                ? ::CryptCATAdminCalcHashFromFileHandle(file, &size, hash.data(), 0)
                                : hash2_(admin_, file, &size, hash.data(), 0);
        if (!hashed || size == 0 || size > hash.size()) return false;
        HCATINFO catalog = ::CryptCATAdminEnumCatalogFromHash(admin_, hash.data(), size, 0, nullptr);
        if (catalog == nullptr) return false;
        ::CryptCATAdminReleaseCatalogContext(admin_, catalog, 0);
        return true;
    }

  private:
    using Acquire2 = BOOL(WINAPI*)(HCATADMIN*, const GUID*, const WCHAR*, const CERT_STRONG_SIGN_PARA*,
                                   DWORD);
    using Hash2 = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);
    const wchar_t* algorithm_;
    Acquire2 acquire2_ = nullptr;
    Hash2 hash2_ = nullptr;
    HCATADMIN admin_ = nullptr;
};

// Whether the system's catalogs list the file: by its SHA-256 hash, else by its SHA-1 hash.
bool listedInSystemCatalog(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool listed =
        CatalogAdmin(BCRYPT_SHA256_ALGORITHM).lists(file) || CatalogAdmin(nullptr).lists(file);
    ::CloseHandle(file);
    return listed;
}

}  // namespace

Signature Win32Files::checkSignature(std::string_view path) {
    const std::wstring wide = apiPath(path);
    Verification verification(wide);
    Signature signature{.status = verification.status()};
    if (signature.status == static_cast<std::uint32_t>(TRUST_E_NOSIGNATURE))
        signature.catalogSigned = listedInSystemCatalog(wide);
    CRYPT_PROVIDER_SGNR* signer = verification.signer();
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain[0].pCert) return signature;
    PCCERT_CONTEXT leaf = signer->pasCertChain[0].pCert;
    PCCERT_CONTEXT root = signer->pasCertChain[signer->csCertChain - 1].pCert;
    signature.organisation = subjectAttribute(leaf, szOID_ORGANIZATION_NAME);
    signature.commonName = subjectAttribute(leaf, szOID_COMMON_NAME);
    signature.thumbprint = thumbprint(leaf);
    const std::string rootThumbprint = root ? thumbprint(root) : std::string();
    signature.microsoftRoot =
        std::find(kMicrosoftRoots.begin(), kMicrosoftRoots.end(), rootThumbprint) != kMicrosoftRoots.end();
    return signature;
}

}  // namespace xl::win32
