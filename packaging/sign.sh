#!/usr/bin/env bash
# Authenticode-signs files in place with osslsigncode: packaging/sign.sh FILE...
#
# The certificate is the builder's, never the build's: it comes from the environment, and nothing of it is
# written anywhere but into the signatures.
#   XL_SIGN_PFX            a PKCS#12 file holding the key and its certificate chain, or
#   XL_SIGN_PKCS11_MODULE  a PKCS#11 module (a token or hardware security module: opensc-pkcs11.so, ...) with
#   XL_SIGN_PKCS11_KEY     the key's PKCS#11 URI ("pkcs11:token=...;object=...") and
#   XL_SIGN_CERTS          the signing certificate and its chain (PEM or DER)
#   XL_SIGN_PASSWORD_FILE  a file holding the PFX password or the token PIN (optional; never on the command line)
#   XL_SIGN_TIMESTAMP      an RFC 3161 timestamp server's URL (optional): the signature then stays valid after the
#                          certificate expires
#   XL_SIGN_DESCRIPTION    the description shown in the elevation prompt (default 岫灵助手)
#   XL_SIGN_URL            the publisher's URL shown with it (optional)
# Signs with SHA-256. A file that is already signed gets its signature replaced. Exit status: 0 all signed,
# 1 a file could not be signed (the file is left as it was), 2 no certificate configured or a usage error.
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
command -v osslsigncode >/dev/null || { echo "osslsigncode is not installed (Debian: osslsigncode)" >&2; exit 2; }

identity=()
if [ -n "${XL_SIGN_PFX:-}" ]; then
    identity=(-pkcs12 "$XL_SIGN_PFX")
elif [ -n "${XL_SIGN_PKCS11_MODULE:-}" ]; then
    [ -n "${XL_SIGN_PKCS11_KEY:-}" ] && [ -n "${XL_SIGN_CERTS:-}" ] ||
        { echo "PKCS#11 signing needs XL_SIGN_PKCS11_KEY and XL_SIGN_CERTS" >&2; exit 2; }
    identity=(-pkcs11module "$XL_SIGN_PKCS11_MODULE" -key "$XL_SIGN_PKCS11_KEY" -certs "$XL_SIGN_CERTS")
else
    echo "no certificate: set XL_SIGN_PFX, or XL_SIGN_PKCS11_MODULE with XL_SIGN_PKCS11_KEY and XL_SIGN_CERTS" >&2
    exit 2
fi
[ -z "${XL_SIGN_PASSWORD_FILE:-}" ] || identity+=(-readpass "$XL_SIGN_PASSWORD_FILE")

options=(-h sha256 -n "${XL_SIGN_DESCRIPTION:-岫灵助手}")
[ -z "${XL_SIGN_URL:-}" ] || options+=(-i "$XL_SIGN_URL")
[ -z "${XL_SIGN_TIMESTAMP:-}" ] || options+=(-ts "$XL_SIGN_TIMESTAMP")

status=0
for file in "$@"; do
    signed=$(mktemp "$(dirname "$file")/.signing.XXXXXX")
    rm -f "$signed"  # osslsigncode writes a new file
    source=$file
    unsigned=""
    # A signed file is signed afresh from its unsigned form.
    if osslsigncode extract-signature -in "$file" -out /dev/null >/dev/null 2>&1; then
        unsigned=$(mktemp "$(dirname "$file")/.unsigned.XXXXXX")
        rm -f "$unsigned"
        osslsigncode remove-signature -in "$file" -out "$unsigned" >/dev/null
        source=$unsigned
    fi
    if osslsigncode sign "${identity[@]}" "${options[@]}" -in "$source" -out "$signed" >/dev/null; then
        chmod --reference="$file" "$signed"
        mv -f "$signed" "$file"
        echo "signed: $file"
    else
        echo "could not sign $file" >&2
        rm -f "$signed"
        status=1
    fi
    [ -z "$unsigned" ] || rm -f "$unsigned"
done
exit $status
