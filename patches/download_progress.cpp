/*
 * Formats download progress and throttles how often it reaches the status label. afterChunk()
 * either passes a text on to showNow() or keeps it in held_, and finish() shows what is still
 * held, so the label ends on the last chunk's figures.
 */
#include "patches/download_progress.h"

#include "app/text_rules.h"
#include "window/definition.h"

namespace xl {

std::string downloadProgressText(int row, int rows, std::int64_t received, std::int64_t total,
                                 std::int64_t elapsedMs) {
    // The average speed over the whole download so far, in whole KB/s.
    std::int64_t speed = text::intDiv(text::intDiv(received * 1000, 1024), elapsedMs);
    return "正在下载第" + text::numberToText(row) + "/" + text::numberToText(rows) + "个\r\n" +
           "已完成:" + text::numberToText(text::round(static_cast<double>(received) / 1024, 1)) + " KB(共" +
           text::numberToText(text::round(static_cast<double>(total) / 1024, 1)) +
           " KB),速度:" + text::numberToText(static_cast<double>(speed)) + " KB/s";
}

void ProgressLabel::showNow(std::string text) {
    // Drops an older held text, which finish() would otherwise write over this newer one.
    held_.clear();
    if (text != onLabel_) controls_.setCaption(ctl::标签_状态, text);
    onLabel_ = std::move(text);
}

void ProgressLabel::afterChunk(std::string text, std::uint32_t now) {
    // Unsigned subtraction: right across the tick counter's wrap after 49.7 days.
    if (chunkShown_ && static_cast<std::uint32_t>(now - shownAt_) < kProgressIntervalMs) {
        held_ = std::move(text);
        return;
    }
    showNow(std::move(text));
    shownAt_ = now;
    chunkShown_ = true;
}

void ProgressLabel::finish() {
    if (!held_.empty()) showNow(std::move(held_));
}

}  // namespace xl
