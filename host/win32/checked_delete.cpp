// The clean-up's checked delete: each file opened as itself, placed through that handle, asked about by its
// real place, and deleted through the same handle; a long list is deleted by a few threads side by side.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "host/win32/files.h"
#include "host/win32/long_path.h"
#include "host/win32/opened_place.h"

namespace xl::win32 {

namespace {

// Deleting is mostly waiting for the file system (and under Wine for its server): a few threads side by side
// delete a long list in about two thirds of the time of one (measured under Wine on two cores: 0.20 ms a
// file on one thread, 0.15 on two, 0.125 on four, none better on six or eight).
constexpr std::size_t kDeleteThreads = 4;
constexpr std::size_t kFilesPerThread = 16;  // a short list is not worth a thread

// The checked delete of one file; its size is measured only when `measure` says so.
Removal deleteChecked(std::string_view path, const std::function<bool(std::string_view)>& allowed,
                      bool measure) {
    // The link itself is opened, never what it leads to; the check and the delete then go through this one
    // handle, so the name cannot be pointed somewhere else in between. Opened for this program alone first:
    // then nothing else has the file open and the name is gone when the handle closes. A file open elsewhere
    // is opened sharing everything; its delete waits for the other handles, and the caller looks again.
    const std::wstring wide = apiPath(path);
    const auto open = [&wide](DWORD share) {
        return UniqueFile(::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, share, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    UniqueFile file = open(0);
    const bool alone = static_cast<bool>(file);
    if (!file && ::GetLastError() == ERROR_SHARING_VIOLATION)
        file = open(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!file) {
        DWORD error = ::GetLastError();
        return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::Status::Missing
                                                                               : Removal::Status::Failed};
    }
    // Opened without FILE_FLAG_BACKUP_SEMANTICS, the handle cannot be a folder's (nor a folder link's): the
    // system refuses to open one so. The size is asked by name: asking the handle makes Wine hand this
    // process the file's descriptor first, a round trip to its server that doubles a file's cost. A file
    // swapped meanwhile can only make the size figure wrong, never the check below.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::uint64_t size = measure && ::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)
                                   ? (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow
                                   : 0;
    // A file that cannot be placed is kept: it might be anywhere.
    const std::string place = openedPlace(file.get(), path);
    if (place.empty()) return {Removal::Status::Failed, size};
    if (!allowed || !allowed(place)) return {Removal::Status::Refused, size};
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return {Removal::Status::Failed, size};
    const bool closed = ::CloseHandle(file.release()) != FALSE;  // the delete happens here
    return {Removal::Status::Deleted, size, alone && closed};
}

}  // namespace

Removal Win32Files::deleteFileIf(std::string_view path,
                                 const std::function<bool(std::string_view)>& allowed) {
    return deleteChecked(path, allowed, true);
}

std::vector<Removal> Win32Files::deleteFilesIf(std::span<const std::string> paths,
                                               const std::function<bool(std::string_view)>& allowed,
                                               const std::function<bool()>& stop) {
    std::vector<Removal> removals(paths.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex stopMu;  // `stop` is the caller's: asked by one thread at a time
    // Each thread takes the next file not yet begun until none is left. A fault on one thread stops the
    // others after the file at hand, as it would have stopped one thread going through the list alone.
    const auto work = [&] {
        try {
            for (std::size_t i = next++; i < paths.size(); i = next++) {
                {
                    std::lock_guard lock(stopMu);
                    if (stopped || stop()) {
                        stopped = true;
                        return;
                    }
                }
                removals[i] = deleteChecked(paths[i], allowed, false);  // the caller listed the sizes
            }
        } catch (...) {
            stopped = true;
            throw;
        }
    };
    threads_.runSideBySide(std::min(kDeleteThreads, paths.size() / kFilesPerThread + 1), work);
    return removals;
}

}  // namespace xl::win32
