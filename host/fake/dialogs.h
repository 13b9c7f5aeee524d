// Message boxes: recorded and answered. A box is shown on the UI thread, as the real host shows it: one that
// a worker asks for waits until the UI thread pumps, and the worker gets the answer then.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;
class UiThread;

struct MessageBoxCall {
    std::string text;
    std::uint32_t style;
    std::optional<std::string> title;
};

class FakeDialogs final : public Dialogs {
  public:
    FakeDialogs(const Failures& failures, UiThread& ui) : failures_(failures), ui_(ui) {}

    std::vector<MessageBoxCall> boxes() const;  // every box shown, in order
    void answerWith(int button);                // every box's answer from now on (IDOK = 1 at first)
    // Runs on the UI thread when a box is shown, before it is answered (e.g. to close the window meanwhile).
    void onShow(std::function<void(const MessageBoxCall&)> hook);

    int messageBox(std::string_view text, std::uint32_t style,
                   std::optional<std::string_view> title = std::nullopt) override;

  private:
    int show(const MessageBoxCall& call);  // UI thread

    const Failures& failures_;
    UiThread& ui_;
    mutable std::mutex mu_;
    std::vector<MessageBoxCall> boxes_;
    int answer_ = 1;
    std::function<void(const MessageBoxCall&)> hook_;
};

}  // namespace xl::fake
