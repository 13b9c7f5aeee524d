// Message boxes: recorded and answered. A box is shown on the UI thread, as the real host shows it: one that
// a worker asks for waits until the UI thread pumps, and the worker gets the answer then.
// Context menus and save dialogs: recorded and answered from the test's script (the routines that ask for
// them run on the UI thread, as the events that show them do).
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

struct SaveDialogCall {
    std::string defaultName;
    std::vector<std::pair<std::string, std::string>> types;  // description, pattern
    bool operator==(const SaveDialogCall&) const = default;
};

class FakeDialogs final : public Dialogs {
  public:
    FakeDialogs(const Failures& failures, UiThread& ui) : failures_(failures), ui_(ui) {}

    std::vector<MessageBoxCall> boxes() const;  // every box shown, in order
    void answerWith(int button);                // every box's answer from now on (IDOK = 1 at first)
    // Runs on the UI thread when a box is shown, before it is answered (e.g. to close the window meanwhile).
    void onShow(std::function<void(const MessageBoxCall&)> hook);

    // Every context menu's items, in order; the menus are answered with `choice` from now on (-1, dismissed,
    // at first).
    std::vector<std::vector<std::string>> popupMenus() const;
    void answerMenusWith(int choice);
    // Every save dialog shown; they are answered with `path` from now on (nullopt, cancelled, at first).
    std::vector<SaveDialogCall> saveDialogs() const;
    void answerSaveDialogsWith(std::optional<std::string> path);

    int messageBox(std::string_view text, std::uint32_t style,
                   std::optional<std::string_view> title = std::nullopt) override;
    int popupMenu(std::span<const std::string_view> items) override;
    std::optional<std::string> saveFileName(std::string_view defaultName,
                                            std::span<const FileType> types) override;

  private:
    int show(const MessageBoxCall& call);  // UI thread

    const Failures& failures_;
    UiThread& ui_;
    mutable std::mutex mu_;
    std::vector<MessageBoxCall> boxes_;
    int answer_ = 1;
    std::function<void(const MessageBoxCall&)> hook_;
    std::vector<std::vector<std::string>> menus_;
    int menuChoice_ = -1;
    std::vector<SaveDialogCall> saveDialogs_;
    std::optional<std::string> savePath_;
};

}  // namespace xl::fake
