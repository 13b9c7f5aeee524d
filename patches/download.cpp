#include "patches/download.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "app/text_rules.h"
#include "patches/download_progress.h"
#include "window/definition.h"

namespace xl {

namespace {

constexpr std::uint32_t kProxyFlag = 0x04;  // INTERNET_CONNECTION_PROXY
constexpr std::uint32_t kPreconfig = 0;     // INTERNET_OPEN_TYPE_PRECONFIG: the configured proxy
constexpr std::uint32_t kPreconfigNoAutoProxy = 4;

// Everything a download holds open. Whatever path the routine leaves by, the handles are closed, and a local
// file that did not receive the whole body is deleted: only a complete installer may stay in the folder.
class Transfer {
  public:
    Transfer(const DownloadServices& services, std::string_view localPath)
        : s_(services), localPath_(localPath) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (file_ != 0) s_.files.close(file_);
        if (request_ != 0) s_.internet.close(request_);
        if (internet_ != 0) s_.internet.close(internet_);
        if (fileOpened_ && !complete_) s_.files.deleteFile(localPath_);
    }

    InternetHandle internet_ = 0;
    InternetHandle request_ = 0;
    FileNo file_ = 0;
    bool fileOpened_ = false;
    bool complete_ = false;

  private:
    const DownloadServices& s_;
    std::string localPath_;
};

bool success(std::uint32_t status) {
    return status >= 200 && status <= 299;
}

}  // namespace

int downloadPatchFile(std::string_view url, std::string_view localPath, const DownloadServices& s,
                      const ProgramState& state) {
    Transfer t(s, localPath);

    std::uint32_t connection = 0;
    s.internet.getConnectedState(connection);  // only the proxy bit matters; the result itself does not
    std::string agent = "Agent" + text::numberToText(s.system.tickCount());
    std::uint32_t access = text::bitAnd(connection, kProxyFlag) == 0 ? kPreconfigNoAutoProxy : kPreconfig;

    t.internet_ = s.internet.open(agent, access);
    if (t.internet_ == 0) {
        s.dialogs.messageBox("Internet连接错误!", 0);
        return -1;
    }
    // The request invites gzip and deflate; the file must be the installer itself, so the body is decoded.
    s.internet.setDecoding(t.internet_, true);

    t.request_ = s.internet.openUrl(t.internet_, url, kDownloadHeaders, kDownloadFlags);
    // An error page (404, 500, ...) is not an installer: it is a failure to open the address, never saved.
    std::optional<std::uint32_t> status = t.request_ == 0 ? std::nullopt : s.internet.statusCode(t.request_);
    if (!status || !success(*status)) {
        s.dialogs.messageBox("不能打开该URL!", 0);
        return -1;
    }

    t.file_ = s.files.openForWriting(localPath);
    if (t.file_ == 0) {
        s.dialogs.messageBox("不能打开本地的文件!", 0);
        return -1;
    }
    t.fileOpened_ = true;

    // 0 when the server sends none, or when the body is encoded (the file's own length is then unknown; a cut
    // encoded body still fails the signature check).
    std::int64_t contentLength = s.internet.contentLength(t.request_).value_or(0);

    std::uint32_t start = s.system.tickCount();
    ProgressLabel label(s.controls, start);
    // The row's text as soon as the server has answered: on a slow link the first chunk can be many seconds
    // away, and the label must not go on showing the scan's outcome meanwhile.
    label.showNow(downloadProgressText(state.g_currentPatchNo, state.g_patchCount, 0, contentLength, 10));

    std::int64_t received = 0;
    std::array<std::byte, kDownloadChunk> buffer;
    bool fastLink = false;  // the last read came at a buffer's worth per kProgressIntervalMs or faster
    std::uint32_t readStart = start;
    for (;;) {
        // The program is ending: the partial file goes, the worker stops.
        if (s.threads.stopRequested()) return -1;
        // A read waits until its whole buffer is full or the body ends; asking first what has arrived lets
        // each read take just that (at most a buffer), so the figures move on a slow link too. When it cannot
        // be asked, or nothing is said to be there, a full read waits as before. On a link that keeps up, a
        // read takes a whole buffer without asking: what has arrived comes a few kilobytes at a time (8 KB
        // from WinINet under Wine), and asking first would halve every read and the download's speed.
        std::size_t want = kDownloadChunk;
        if (!fastLink) {
            std::optional<std::uint32_t> available = s.internet.bytesAvailable(t.request_);
            if (available && *available > 0) want = std::min<std::size_t>(*available, kDownloadChunk);
        }
        std::optional<std::size_t> n = s.internet.read(t.request_, std::span(buffer.data(), want));
        if (!n) return -1;
        if (*n == 0) break;
        if (!s.files.write(t.file_, std::span(buffer.data(), *n))) return -1;
        received += static_cast<std::int64_t>(*n);

        // Unsigned subtraction: right across the tick counter's wrap after 49.7 days.
        std::uint32_t now = s.system.tickCount();
        const std::uint32_t took = now - readStart;
        // Half a buffer at least, so that a few bytes that happened to be there do not make a slow link look
        // fast.
        fastLink = *n * 2 >= kDownloadChunk &&
                   std::uint64_t{*n} * kProgressIntervalMs >= std::uint64_t{kDownloadChunk} * took;
        readStart = now;
        std::int64_t elapsed = static_cast<std::uint32_t>(now - start);
        if (elapsed == 0) elapsed = 10;
        label.afterChunk(downloadProgressText(state.g_currentPatchNo, state.g_patchCount, received,
                                              contentLength, elapsed),
                         now);
    }
    // The label ends on the last chunk's figures.
    label.finish();

    // A connection that drops mid-body ends the reads exactly like the end of the body does; only the length
    // tells them apart.
    if (received < contentLength) return -1;
    t.complete_ = true;
    return 0;
}

}  // namespace xl
