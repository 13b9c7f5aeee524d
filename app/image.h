// The program image: what the launcher hands to the host library's run function. The host checks the header
// before it runs anything and refuses an image it does not understand.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/host.h"

namespace xl {

inline constexpr char kImageMagic[8] = {'X', 'L', 'I', 'M', 'A', 'G', 'E', '\0'};
inline constexpr std::uint32_t kImageVersion = 1;

using EntryRoutine = void (*)(Host& host) noexcept;

struct ProgramImage {
    char magic[8];
    std::uint32_t version;
    std::uint32_t size;  // sizeof(ProgramImage) of the build that made it
    EntryRoutine entry;
};

inline bool imageUnderstood(const ProgramImage* image) {
    return image != nullptr && std::memcmp(image->magic, kImageMagic, sizeof kImageMagic) == 0 &&
           image->version == kImageVersion && image->size == sizeof(ProgramImage) && image->entry != nullptr;
}

// GetNewSock's argument, and the run function it returns.
inline constexpr std::uint32_t kGetNewSockArgument = 1000;
using RunProgramFn = int (*)(const ProgramImage* image);

}  // namespace xl
