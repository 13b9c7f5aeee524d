// Fetches one patch installer over HTTP into a local file, with its progress in the status label.
#pragma once

#include <string_view>

#include "app/host.h"
#include "app/program_state.h"
#include "patches/download_progress.h"

namespace xl {

// The request headers sent with every download, byte for byte (no CR LF after the last line).
inline constexpr std::string_view kDownloadHeaders =
    "Accept: */*\r\n"
    "Accept-Language: zh-cn\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";
static_assert(kDownloadHeaders.size() == 156, "the header block is sent with its length, 156");

// No caching on either side: a patch must come fresh from the server.
inline constexpr std::uint32_t kDownloadFlags = 0x84000100;  // RELOAD | NO_CACHE_WRITE | PRAGMA_NOCACHE
inline constexpr std::size_t kDownloadChunk = 16384;

// Where the services a download needs come from; the download runs on the installation worker.
struct DownloadServices {
    Internet& internet;
    Files& files;
    System& system;
    Controls& controls;
    Dialogs& dialogs;
    Threads& threads;
};

// Downloads `url` into `localPath`: 0 when the whole body (decoded, with a 2xx status, as long as its
// Content-Length) was written, -1 otherwise. A failure leaves no local file behind; a failure to connect, to
// open the address or to open the local file is also shown in a message box. The progress text names row
// state.g_currentPatchNo of state.g_patchCount; it is shown once the server has answered (nothing received
// yet), after the first chunk, then at most every kProgressIntervalMs, and after the last chunk. A read takes
// what has arrived, up to kDownloadChunk bytes; after a read of half a buffer or more that came at a buffer's
// worth per kProgressIntervalMs or faster, the next takes a whole buffer.
int downloadPatchFile(std::string_view url, std::string_view localPath, const DownloadServices& services,
                      const ProgramState& state);

}  // namespace xl
