/*
 * Decides whether a signature is accepted and makes a signer's name printable; certificate
 * thumbprints and registry value names pass through the same normalisation, so case and separators
 * do not affect a match.
 */
#include "patches/trusted_signer.h"

namespace xl {

namespace {

constexpr std::string_view kMicrosoft = "Microsoft Corporation";

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool hexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<std::string> normalThumbprint(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == ':') continue;
        c = upper(c);
        // The size test rejects a 65th digit, while separators after the 64th still pass.
        if (!hexDigit(c) || out.size() == 64) return std::nullopt;
        out += c;
    }
    if (out.size() != 64) return std::nullopt;
    return out;
}

bool signerTrusted(const Signature& signature, Registry& registry) {
    if (signature.status != 0) return false;
    if (signature.microsoftRoot && signature.organisation == kMicrosoft) return true;
    std::optional<std::string> signer = normalThumbprint(signature.thumbprint);
    // Without this return, a malformed thumbprint (nullopt) would equal any malformed value name
    // below, and the signer would be accepted.
    if (!signer) return false;
    for (const std::string& name : registry.valueNames(RegistryRoot::LocalMachine, kTrustedSignersKey))
        if (normalThumbprint(name) == signer) return true;
    return false;
}

std::string signerName(const Signature& signature) {
    std::string name = !signature.organisation.empty() ? signature.organisation
                       : !signature.commonName.empty() ? signature.commonName
                                                       : signature.thumbprint;
    // Where char is signed, bytes from 0x80 up, as in UTF-8 text, would be negative without the
    // cast and turn into spaces.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return name;
}

}  // namespace xl
