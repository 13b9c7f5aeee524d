// Which validly signed downloads the patch page runs: Microsoft's, and those of the signers an administrator
// lists for the machine. Every case goes through a whole install run on the fake host: a refused file is
// deleted, nothing runs, the failure is counted and the final status names the signer.
#include "patches/trusted_signer.h"

#include <gtest/gtest.h>

#include "fake_update_agent.h"
#include "patch_page_fixture.h"

namespace xl {
namespace {

// 64 hexadecimal digits in upper case, the form normalThumbprint() returns. The signers built by
// microsoft() and contoso() carry kT1; kT2 is the one that does not match them.
const std::string kT1 = "3F2A5C0D9E8B7A6F5E4D3C2B1A0F9E8D7C6B5A4F3E2D1C0B9A8F7E6D5C4B3A29";
const std::string kT2 = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
// The status begins with this sentence whether the patch ran or was refused; a refusal is appended
// to it.
constexpr std::string_view kFinal = "补丁安装完毕,请尽快重新启动您的计算机.";
constexpr std::string_view kUrl = "http://u.test/dl/KB1.exe";
// Has to be the place where the page stores the download from kUrl, because the signature is
// attached to this path before the file exists.
constexpr std::string_view kPath = "C:\\TEMP\\KB1.exe";

// "3f:2a:5c:…", the way openssl prints a thumbprint but in lower case.
std::string withColons(const std::string& hex) {
    // Takes the digits in pairs, so the input needs an even number of them: "3F2A" becomes
    // "3f:2a", with no colon at either end.
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i) out += ':';
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i + 1])));
    }
    return out;
}

// Accepted spellings all lead to the one stored form. Colons and blanks are dropped and letters
// raised to upper case, after which exactly 64 digits must remain; 63, 65 or the 40 of SHA-1 give
// no value, as does any other character, even a dash between otherwise good digits.
TEST(TrustedSigner, ThumbprintsAsPeopleWriteThem) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> normal;
    } cases[] = {
        {"as stored", kT1, kT1},
        {"lower case with colons", withColons(kT1), kT1},
        {"groups of four with spaces",
         "3F2A 5C0D 9E8B 7A6F 5E4D 3C2B 1A0F 9E8D 7C6B 5A4F 3E2D 1C0B 9A8F 7E6D 5C4B 3A29", kT1},
        {"one digit short", kT1.substr(1), std::nullopt},
        {"one digit too many", kT1 + "0", std::nullopt},
        {"a SHA-1 thumbprint", "3B1EFD3A66EA28B16697394703A72CA340A05BD5", std::nullopt},
        {"not hexadecimal", "G" + kT1.substr(1), std::nullopt},
        {"a dash between the digits", kT1.substr(0, 32) + "-" + kT1.substr(32), std::nullopt},
        {"empty (the key's default value)", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalThumbprint(c.text), c.normal) << c.name;
}

// One row describes the signature on the download, what the registry lists, and what the run
// should lead to.
struct SignerCase {
    const char* name;
    Signature signature;
    // With no value here, nothing is written to the registry and `listed` is not used.
    std::optional<RegistryRoot> listedIn;  // where an administrator (or not) listed a thumbprint
    std::string listed;
    bool runs;
    // Also empty when the signature is missing or broken: the status then gives that reason and
    // does not name the signer.
    std::string named;  // the signer the final status names; empty: none
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name and not a
// dump of bytes.
std::ostream& operator<<(std::ostream& os, const SignerCase& c) {
    return os << c.name;
}

// A status of 0 stands for a valid signature. The thumbprint is not listed in the Microsoft cases,
// so acceptance there rests on root and organisation together.
Signature microsoft(std::uint32_t status = 0) {
    return {.status = status,
            .organisation = "Microsoft Corporation",
            .commonName = "Microsoft Windows",
            .thumbprint = kT1,
            .microsoftRoot = true};
}
Signature contoso(std::uint32_t status = 0) {
    return {
        .status = status, .organisation = "Contoso Ltd", .commonName = "Contoso Updates", .thumbprint = kT1};
}

// Has to stay below kT1 and kT2: objects in one source file are initialised from top to bottom,
// and the rows copy both strings. The first rows show that the Microsoft root and the organisation
// are each not enough alone; later ones show that a listing counts only under LocalMachine and
// does not rescue a file whose signature fails.
const SignerCase kSignerCases[] = {
    {"Microsoft chain and organisation", microsoft(), std::nullopt, "", true, ""},
    {"Microsoft organisation, other root",
     {.status = 0, .organisation = "Microsoft Corporation", .thumbprint = kT1},
     std::nullopt,
     "",
     false,
     "Microsoft Corporation"},
    {"Microsoft root, other organisation",
     {.status = 0, .organisation = "Contoso Ltd", .thumbprint = kT1, .microsoftRoot = true},
     std::nullopt,
     "",
     false,
     "Contoso Ltd"},
    {"other signer, nothing listed", contoso(), std::nullopt, "", false, "Contoso Ltd"},
    {"other signer, another thumbprint listed", contoso(), RegistryRoot::LocalMachine, kT2, false,
     "Contoso Ltd"},
    {"other signer, listed for the machine", contoso(), RegistryRoot::LocalMachine, kT1, true, ""},
    {"listed as openssl prints it", contoso(), RegistryRoot::LocalMachine, withColons(kT1), true, ""},
    {"listed in the user's hive only", contoso(), RegistryRoot::CurrentUser, kT1, false, "Contoso Ltd"},
    {"listed signer, file changed after signing", contoso(0x80096010), RegistryRoot::LocalMachine, kT1, false,
     ""},
    {"Microsoft, file changed after signing", microsoft(0x80096010), std::nullopt, "", false, ""},
    {"unsigned, some thumbprint listed", {.status = 0x800B0100}, RegistryRoot::LocalMachine, kT1, false, ""},
    {"no organisation: named by its common name",
     {.status = 0, .commonName = "Test Patches", .thumbprint = kT1},
     std::nullopt,
     "",
     false,
     "Test Patches"},
    {"no names at all: named by its thumbprint",
     {.status = 0, .thumbprint = kT2},
     std::nullopt,
     "",
     false,
     kT2},
    {"a name with line breaks stays on the status's lines",
     {.status = 0, .organisation = "Evil\r\n补丁安装完毕", .thumbprint = kT2},
     std::nullopt,
     "",
     false,
     "Evil  补丁安装完毕"},
};

// PatchPage is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
struct SignerTrust : test::PatchPage, ::testing::WithParamInterface<SignerCase> {
    // One checked row whose download carries `signature`, installed as a user starts it.
    void installOne(const Signature& signature) {
        // The record and the row inserted below describe the same patch, and the count is a
        // separate variable that has to agree with the list.
        state.g_patchRecords = {{.title = "T", .downloadUrl = std::string(kUrl)}};
        state.g_patchCount = 1;
        fake.controls().reportDeleteAllRows(ctl::列表框_漏洞显示);
        // The inner call runs first and returns the new row, which is then checked.
        fake.controls().reportSetCheckState(ctl::列表框_漏洞显示,
                                            fake.controls().reportInsertRow(ctl::列表框_漏洞显示, "T"), 1);
        // The declared length matches the two bytes of the body, and the agent below offers the
        // same address with the same content, so the signature is what differs between the cases.
        fake.setResponse(kUrl, {.contentLength = 2, .chunks = {"MZ"}});
        test::installAgent(
            fake, {{.title = "T", .bundle = {{std::string(kUrl)}}, .files = {{std::string(kUrl), "MZ"}}}});
        // Set before the click, since the install looks at the signature during the run.
        fake.files().setSignature(kPath, signature);
        fake.controls().setCaption(ctl::按钮_检测漏洞, "下载并安装");
        fake.click("按钮_检测漏洞");
        // Waits for the work started by the click, so that the checks afterwards see its final
        // result.
        fake.joinWorkers();
    }
};

TEST_P(SignerTrust, RunsOnlyWhatMicrosoftOrAListedSignerSigned) {
    const SignerCase& c = GetParam();
    // The listing must be in place before the install starts. The thumbprint is the last part of
    // the key's path; the text stored there is a mere description.
    if (c.listedIn)
        fake.registry().set(*c.listedIn, std::string(kTrustedSignersKey) + "\\" + c.listed,
                            fake::regText("update server"));
    installOne(c.signature);

    EXPECT_EQ(fake.processRuns().size(), c.runs ? 1u : 0u);
    EXPECT_EQ(fake.readFile(kPath).has_value(), c.runs);  // a refused file does not stay
    // The expected reason is chosen in order: a named signer first, then the unsigned status, then
    // a broken signature. An unlisted Contoso file gives "签名者不受信任(Contoso Ltd)" after the failure
    // count. The last text has its code written out, so a case with a different status needs its
    // own branch.
    std::string final(kFinal);
    // A refusal always says why.
    if (!c.runs)
        final += "其中1个补丁安装失败.第1个:" +
                 (!c.named.empty()                   ? "签名者不受信任(" + c.named + ")"
                  : c.signature.status == 0x800B0100 ? std::string("未签名")
                                                     : "签名无效(0x80096010)") +
                 ".";
    EXPECT_EQ(status(), final);
    // Holds for both outcomes: neither a run nor a refusal leaves the file held.
    EXPECT_FALSE(fake.held(kPath));
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique. Other characters are dropped, so "listed as openssl prints it" becomes
// "listedasopensslprintsit", and two cases may not differ in blanks or punctuation alone.
INSTANTIATE_TEST_SUITE_P(Signers, SignerTrust, ::testing::ValuesIn(kSignerCases),
                         [](const ::testing::TestParamInfo<SignerCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
}  // namespace xl
