// What the status label shows while one patch downloads.
#pragma once

#include <cstdint>
#include <string>

#include "app/host.h"

namespace xl {

// The progress text reaches the status label at most this often (and always for the first and last chunk).
inline constexpr std::uint32_t kProgressIntervalMs = 100;

// The status label's text after a chunk: row `row` of `rows`, `received` bytes of `total` in `elapsedMs`.
std::string downloadProgressText(int row, int rows, std::int64_t received, std::int64_t total,
                                 std::int64_t elapsedMs);

// The label of one download. A label write costs more than a chunk's read (over a millisecond under Wine,
// where writing after every chunk made the download several times slower than the bare reads): the text is
// rebuilt after every chunk, but shown for the first chunk, then at most every kProgressIntervalMs, and the
// last chunk's text at the end. A text the label already shows is not written again.
class ProgressLabel {
  public:
    ProgressLabel(Controls& controls, std::uint32_t start) : controls_(controls), shownAt_(start) {}

    void showNow(std::string text);                        // at once
    void afterChunk(std::string text, std::uint32_t now);  // throttled
    void finish();                                         // the text afterChunk() last held back, if any

  private:
    Controls& controls_;
    std::uint32_t shownAt_;
    bool chunkShown_ = false;
    std::string held_;     // the latest chunk's text, when it has not reached the label yet
    std::string onLabel_;  // what this download last put on the label
};

}  // namespace xl
