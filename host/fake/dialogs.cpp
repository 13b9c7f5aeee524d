/*
 * Records the message boxes, context menus and save dialogs that routines ask for, and gives back
 * answers set beforehand. A message box ends in show() on the UI thread: directly when the caller
 * is already there, otherwise as a posted task whose result comes back through a promise. Menus
 * and save dialogs are answered in the calling thread. One mutex guards the records, the hook and
 * the scripted answers, and the inspection methods hand out copies.
 */
#include "host/fake/dialogs.h"

#include <exception>
#include <future>

#include "host/fake/failures.h"
#include "host/fake/ui_thread.h"

namespace xl::fake {

std::vector<MessageBoxCall> FakeDialogs::boxes() const {
    std::lock_guard lock(mu_);
    return boxes_;
}

void FakeDialogs::answerWith(int button) {
    std::lock_guard lock(mu_);
    answer_ = button;
}

void FakeDialogs::onShow(std::function<void(const MessageBoxCall&)> hook) {
    std::lock_guard lock(mu_);
    hook_ = std::move(hook);
}

int FakeDialogs::messageBox(std::string_view text, std::uint32_t style,
                            std::optional<std::string_view> title) {
    // A box told to fail is neither recorded nor passed to the hook.
    if (failures_.fails(HostCall::MessageBox, text)) return 0;
    MessageBoxCall call{std::string(text), style,
                        title ? std::optional<std::string>(std::string(*title)) : std::nullopt};
    if (ui_.current()) return show(call);
    std::promise<int> answer;
    std::future<int> answered = answer.get_future();
    // The task may capture locals by reference because this frame stays in get() until the promise
    // is set.
    ui_.post([&] {
        try {
            answer.set_value(show(call));
        } catch (...) {
            answer.set_exception(std::current_exception());  // the hook's failure reaches the asking worker
        }
    });
    return answered.get();
}

std::vector<std::vector<std::string>> FakeDialogs::popupMenus() const {
    std::lock_guard lock(mu_);
    return menus_;
}

void FakeDialogs::answerMenusWith(int choice) {
    std::lock_guard lock(mu_);
    menuChoice_ = choice;
}

std::vector<SaveDialogCall> FakeDialogs::saveDialogs() const {
    std::lock_guard lock(mu_);
    return saveDialogs_;
}

void FakeDialogs::answerSaveDialogsWith(std::optional<std::string> path) {
    std::lock_guard lock(mu_);
    savePath_ = std::move(path);
}

int FakeDialogs::popupMenu(std::span<const std::string_view> items) {
    std::lock_guard lock(mu_);
    menus_.emplace_back(items.begin(), items.end());
    // A choice outside the menu is what a broken host could give; the routines must take it for a dismissal.
    return menuChoice_;
}

std::optional<std::string> FakeDialogs::saveFileName(std::string_view defaultName,
                                                     std::span<const FileType> types) {
    SaveDialogCall call{std::string(defaultName), {}};
    for (const FileType& t : types) call.types.emplace_back(t.description, t.pattern);
    std::lock_guard lock(mu_);
    saveDialogs_.push_back(std::move(call));
    return savePath_;
}

int FakeDialogs::show(const MessageBoxCall& call) {
    std::function<void(const MessageBoxCall&)> hook;
    int answer = 0;
    {
        // The hook runs after the lock is released, so it may call boxes() or answerWith(). The
        // answer is copied first: a change made by the hook counts from the next box.
        std::lock_guard lock(mu_);
        boxes_.push_back(call);
        hook = hook_;
        answer = answer_;
    }
    if (hook) hook(call);
    return answer;
}

}  // namespace xl::fake
