// Whose downloaded installers may run: Microsoft's, and the signers an administrator names for the machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/host.h"

namespace xl {

// In the machine's registry hive (writable only by administrators): one value per trusted signer, named by
// the SHA-256 thumbprint of its certificate. The value's data is a free note (say, which update server signs
// with it) and is never read.
inline constexpr std::string_view kTrustedSignersKey = "Software\\Xiuling\\TrustedUpdateSigners";

// A thumbprint as a person writes it: 64 hexadecimal digits in either case, perhaps grouped by spaces or
// colons. Its normal form is upper-case with no separators; nullopt when the text is no SHA-256 thumbprint.
std::optional<std::string> normalThumbprint(std::string_view text);

// True when an installer with this signature may run: the signature is valid, and either Microsoft
// Corporation signed it with a certificate that chains to a Microsoft root, or the machine key lists the
// signing certificate's thumbprint. The key is read only when Microsoft did not sign the file.
bool signerTrusted(const Signature& signature, Registry& registry);

// How the status names a signer: its organisation, else its common name, else its thumbprint. Control
// characters show as spaces, so a certificate cannot write lines of its own into the status.
std::string signerName(const Signature& signature);

}  // namespace xl
