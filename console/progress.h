// The progress of a long command (clean, updates install, services optimise and restore) on standard error,
// while it runs, so that a person at a prompt can tell working from hanging. It is drawn from what the
// routines write to the console's model of the window: the grid's current row and the progress bar (the
// clean-up), the status label (the downloads and installations), the rows added to the list (the services).
// Standard output and the JSON never see it; --quiet turns it off.
//
// On a console it is one line redrawn in place ("\r"): the entry or update at hand, how many of how many and
// the share done. Redirected, it is plain lines, one per entry, update or service step, for a log.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "console/model.h"

namespace xl::console {

class ProgressLine final : public ProgressSink {
  public:
    // `console`: standard error is a console window. `write` puts text on standard error as it is.
    // `width`: the console's width in columns; a drawn line stays one column short of it.
    ProgressLine(ConsoleModel& model, bool console, std::function<void(std::string_view)> write,
                 int width = 80);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void gridRowAtHand(ControlId grid, int row, int rows, const std::string& firstCell) override;
    void progressSet(ControlId bar, int position) override;
    void captionSet(ControlId control, const std::string& text) override;
    void listLineAdded(ControlId list, const std::string& text) override;

    // The job has ended: a line drawn on the console is wiped, so that what follows starts on a clean line.
    void end();

  private:
    void startItem(int index, int count, std::string text);  // under mu_
    void draw();                                             // under mu_

    ConsoleModel& model_;
    const bool console_;
    const std::function<void(std::string_view)> write_;
    const int width_;
    std::mutex mu_;
    int index_ = 0;  // 1-based; 0 while no entry is at hand
    int count_ = 0;
    int percent_ = -1;  // -1: not known
    std::string item_;
    std::string detail_;
    int steps_ = 0;  // list rows added so far (the services' steps)
    int drawn_ = 0;  // columns of the line on the console now
};

// Columns a UTF-8 text takes on a console: East Asian characters two, others one.
int displayWidth(std::string_view utf8);

}  // namespace xl::console
