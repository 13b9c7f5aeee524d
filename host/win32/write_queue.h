// Control writes that worker threads hand to the user-interface thread. A worker queues a write and goes on;
// the UI thread applies the writes in the order they were queued. Consecutive caption writes to one control
// are one write: only the last text would ever be seen, and a worker that reports progress after every step
// must not pile up work for a busy UI thread.
//
// No Windows types here: the window side decides how the UI thread is woken and what a write does.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "window/definition_types.h"

namespace xl::win32 {

class WriteQueue {
  public:
    using Write = std::function<void()>;
    using CaptionWrite = std::function<void(ControlId, const std::string&)>;

    // Queues a write. True when the UI thread must be woken: no wake-up is outstanding.
    bool push(Write write) {
        std::lock_guard lock(mu_);
        writes_.push_back(Entry{std::move(write), 0, nullptr});
        return wake();
    }

    // Queues a caption write; when the last queued write sets the same control's caption, it takes this text
    // instead.
    bool pushCaption(ControlId control, std::string_view text, const CaptionWrite& apply) {
        std::lock_guard lock(mu_);
        if (!writes_.empty() && writes_.back().captionOf == control && writes_.back().caption) {
            writes_.back().caption->assign(text);
            return wake();
        }
        auto caption = std::make_shared<std::string>(text);
        writes_.push_back(Entry{[apply, control, caption] { apply(control, *caption); }, control, caption});
        return wake();
    }

    // The UI thread has taken the wake-up; writes queued from now on ask for a new one.
    void woken() {
        std::lock_guard lock(mu_);
        wakePending_ = false;
    }

    // Applies every queued write, oldest first, one at a time: a write that pumps messages (and so runs this
    // again) leaves the rest in order. The lock is not held while a write runs.
    void applyAll() {
        for (;;) {
            Write next;
            {
                std::lock_guard lock(mu_);
                if (writes_.empty()) return;
                next = std::move(writes_.front().write);
                writes_.pop_front();
            }
            next();
        }
    }

    // Drops every queued write: the controls they were meant for are gone.
    void clear() {
        std::deque<Entry> dropped;
        std::lock_guard lock(mu_);
        dropped.swap(writes_);
    }

    std::size_t size() const {
        std::lock_guard lock(mu_);
        return writes_.size();
    }

  private:
    struct Entry {
        Write write;
        ControlId captionOf;  // 0: not a caption write
        std::shared_ptr<std::string> caption;
    };

    bool wake() {
        if (wakePending_) return false;
        wakePending_ = true;
        return true;
    }

    mutable std::mutex mu_;
    std::deque<Entry> writes_;
    bool wakePending_ = false;
};

}  // namespace xl::win32
