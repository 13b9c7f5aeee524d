"""A system catalog that lists files by their hash, as Windows keeps them under system32\\catroot: a PKCS #7
message (no signer needed here) whose content is a certificate trust list with one entry per file. Each entry
names the file's SHA-1 hash as its indirect data, which is what the catalog lookup compares; under Wine the
hash of any file is the SHA-1 of its bytes."""

import hashlib
import uuid

# The catalog folder of the default subsystem (the driver verification action).
CATROOT = r"C:\windows\system32\catroot\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}"

_SIGNED_DATA = "1.2.840.113549.1.7.2"
_CTL = "1.3.6.1.4.1.311.10.1"
_CATALOG_LIST = "1.3.6.1.4.1.311.12.1.1"
_CATALOG_LIST_MEMBER = "1.3.6.1.4.1.311.12.1.2"
_MEMBER_INFO = "1.3.6.1.4.1.311.12.2.2"
_INDIRECT_DATA = "1.3.6.1.4.1.311.2.1.4"
_PE_IMAGE_DATA = "1.3.6.1.4.1.311.2.1.15"
_SHA1 = "1.3.14.3.2.26"
_PE_SUBJECT = "{C689AAB8-8E78-11D0-8C47-00C04FC295EE}"


def _der(tag, body):
    n = len(body)
    if n < 0x80:
        length = bytes([n])
    else:
        octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(octets)]) + octets
    return bytes([tag]) + length + body


def _seq(*items):
    return _der(0x30, b"".join(items))


def _set(*items):
    return _der(0x31, b"".join(sorted(items)))


def _oid(text):
    parts = [int(p) for p in text.split(".")]
    body = bytes([40 * parts[0] + parts[1]])
    for p in parts[2:]:
        chunk = [p & 0x7F]
        p >>= 7
        while p:
            chunk.append(0x80 | (p & 0x7F))
            p >>= 7
        body += bytes(reversed(chunk))
    return _der(0x06, body)


def _int(n):
    return _der(0x02, n.to_bytes(max(1, (n.bit_length() + 8) // 8), "big"))


def _octets(data):
    return _der(0x04, data)


def _null():
    return b"\x05\x00"


def _attribute(oid, value):
    return _seq(_oid(oid), _set(value))


def _entry(digest):
    member_info = _seq(_der(0x1E, _PE_SUBJECT.encode("utf-16-be")), _int(512))
    indirect = _seq(_seq(_oid(_PE_IMAGE_DATA)), _seq(_seq(_oid(_SHA1), _null()), _octets(digest)))
    return _seq(_octets(digest.hex().upper().encode("utf-16-le")),
                _set(_attribute(_MEMBER_INFO, member_info), _attribute(_INDIRECT_DATA, indirect)))


def catalog(files):
    """The bytes of a catalog listing these files' contents (bytes each)."""
    trust_list = _seq(
        _seq(_oid(_CATALOG_LIST)),
        _octets(uuid.uuid4().bytes),
        _der(0x17, b"260101000000Z"),
        _seq(_oid(_CATALOG_LIST_MEMBER), _null()),
        _seq(*(_entry(hashlib.sha1(data).digest()) for data in files)),
    )
    signed = _seq(_int(1), _set(), _seq(_oid(_CTL), _der(0xA0, trust_list)), _set())
    return _seq(_oid(_SIGNED_DATA), _der(0xA0, signed))
