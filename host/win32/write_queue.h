// Control writes that worker threads hand to the user-interface thread. A worker queues a write and goes on;
// the UI thread applies the writes in the order they were queued. Consecutive caption writes to one control
// are one write: only the last text would ever be seen, and a worker that reports progress after every step
// must not pile up work for a busy UI thread. For the same reason a write that sets a state (a position, the
// current row) replaces the same state's write still waiting.
//
// No Windows types here: the window side decides how the UI thread is woken and what a write does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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

    // Queues a write of a state that only its last value matters for, named by `state`: a write of the same
    // state still waiting is dropped, and this one takes its place at the end.
    bool pushLatest(std::uint64_t state, Write write) {
        std::lock_guard lock(mu_);
        auto live = std::make_shared<bool>(true);
        auto [it, added] = latest_.try_emplace(state, live);
        if (!added) {
            *it->second = false;
            it->second = live;
        }
        writes_.push_back(Entry{std::move(write), 0, nullptr, state, std::move(live)});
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
        applyUntil([] { return false; });
    }

    // Applies writes as applyAll does until `timeUp` says so (asked after each write). When writes are left,
    // a new wake-up is taken as outstanding and true comes back: the caller must wake the UI thread again.
    bool applyUntil(const std::function<bool()>& timeUp) {
        for (;;) {
            Write next;
            {
                std::lock_guard lock(mu_);
                for (;;) {
                    if (writes_.empty()) return false;
                    Entry& front = writes_.front();
                    if (front.live && front.state != 0) {
                        auto it = latest_.find(front.state);
                        if (it != latest_.end() && it->second == front.live) latest_.erase(it);
                    }
                    if (!front.live || *front.live) break;
                    writes_.pop_front();  // a later write of the same state replaced it
                }
                next = std::move(writes_.front().write);
                writes_.pop_front();
            }
            next();
            if (timeUp()) {
                std::lock_guard lock(mu_);
                if (writes_.empty()) return false;
                wakePending_ = true;
                return true;
            }
        }
    }

    // Drops every queued write: the controls they were meant for are gone.
    void clear() {
        std::deque<Entry> dropped;
        std::lock_guard lock(mu_);
        dropped.swap(writes_);
        latest_.clear();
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
        std::uint64_t state = 0;     // pushLatest's state, 0 for other writes
        std::shared_ptr<bool> live;  // pushLatest's writes: false once a later write replaced this one
    };

    bool wake() {
        if (wakePending_) return false;
        wakePending_ = true;
        return true;
    }

    mutable std::mutex mu_;
    std::deque<Entry> writes_;
    std::map<std::uint64_t, std::shared_ptr<bool>> latest_;  // each state's waiting write
    bool wakePending_ = false;
};

}  // namespace xl::win32
