// Whether the program may act on what a file or folder holds: the service record is applied with
// administrator rights, so it may only come from a place that nobody but the administrators and the system
// can have written.
#pragma once

#include <string>

#include "app/host.h"

namespace xl {

// The rights that change a place or what is in it: write or add a file, append or add a folder, delete a
// child, delete, change the access list, take ownership, and the generic write and all.
inline constexpr std::uint32_t kChangingRights =
    0x2 | 0x4 | 0x40 | 0x10000 | 0x40000 | 0x80000 | 0x40000000 | 0x10000000;

// Why the place is not to be trusted, for the user ("它的所有者是…"); empty when it is trusted. A trusted
// place is what `folder` says (a real folder, or a file), no link, owned by the administrators or the system,
// and its access list lets nobody else change it or what is made inside it (the system, the administrators
// and TrustedInstaller may; CREATOR OWNER may, as the owner of what is made inside is then one of those).
// `place` must have been read (error 0).
std::string distrustReason(const PlaceSecurity& place, bool folder);

}  // namespace xl
