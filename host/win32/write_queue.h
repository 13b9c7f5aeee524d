// Control writes that worker threads hand to the user-interface thread. A worker queues a write and goes on;
// the UI thread applies the writes in the order they were queued.
//
// The queue never holds more than what one paint of the window needs, however fast a worker writes: only the
// last text of a caption, a cell or a state (a position, the current row) would ever be seen, so a later
// write replaces the earlier one still waiting. A caption's text replaces the control's waiting one and a
// write of a state takes the place of the same state's waiting write; a list's cell writes gather in one
// batch per list, where a later text for a cell replaces the earlier one. So a worker stepping through ten
// thousand rows leaves a handful of entries waiting, not tens of thousands, and a close or a click never
// queues behind them.
//
// No Windows types here: the window side decides how the UI thread is woken and what a write does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "window/definition_types.h"

namespace xl::win32 {

class WriteQueue {
  public:
    using Write = std::function<void()>;
    using CaptionWrite = std::function<void(ControlId, const std::string&)>;
    using CellWrite = std::function<void(ControlId, int row, int column, const std::string&)>;

    // Queues a write. True when the UI thread must be woken: no wake-up is outstanding.
    bool push(Write write) {
        std::lock_guard lock(mu_);
        // A write may change what the captions and cells are for (a box, the rows themselves): those written
        // after it land after it.
        openBatches_.clear();
        openCaptions_.clear();
        append(Entry{std::move(write)});
        return wake();
    }

    // Queues a caption write. When the control's caption is still waiting and no plain write came after it,
    // that one takes this text instead.
    bool pushCaption(ControlId control, std::string_view text, const CaptionWrite& apply) {
        std::lock_guard lock(mu_);
        if (auto open = openCaptions_.find(control); open != openCaptions_.end()) {
            open->second->assign(text);
            return wake();
        }
        auto caption = std::make_shared<std::string>(text);
        Entry entry{[apply, control, caption] { apply(control, *caption); }};
        entry.caption = caption;
        openCaptions_.emplace(control, std::move(caption));
        append(std::move(entry));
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
            ++dropped_;
            compact();
        }
        Entry entry{std::move(write)};
        entry.state = state;
        entry.live = std::move(live);
        append(std::move(entry));
        return wake();
    }

    // Queues the text of one cell of a list. It joins the list's batch still waiting, unless a plain write
    // came after that batch; a text for a cell that the batch holds replaces it there.
    bool pushCell(ControlId list, int row, int column, std::string_view text, const CellWrite& apply) {
        std::lock_guard lock(mu_);
        auto open = openBatches_.find(list);
        if (open == openBatches_.end()) {
            auto batch = std::make_shared<Batch>(Batch{list, apply, {}});
            Entry entry;
            entry.batch = batch;
            append(std::move(entry));
            open = openBatches_.emplace(list, std::move(batch)).first;
        }
        open->second->cells.insert_or_assign(std::pair{row, column}, std::string(text));
        return wake();
    }

    // Queues a write done a step at a time (rows made or removed a slice at a time): `step` runs once per
    // write, as a batch's cells do, until it returns true for done. Later writes wait behind it; a close or
    // a click waits for one step, not for the whole.
    bool pushSteps(std::function<bool()> step) {
        std::lock_guard lock(mu_);
        openBatches_.clear();  // like a plain write, it may change what the cells are for
        openCaptions_.clear();
        Entry entry;
        entry.steps = std::make_shared<Steps>(Steps{std::move(step), false});
        append(std::move(entry));
        return wake();
    }

    // The UI thread has taken the wake-up; writes queued from now on ask for a new one.
    void woken() {
        std::lock_guard lock(mu_);
        wakePending_ = false;
    }

    // Applies every write waiting now, oldest first, one at a time: a write that pumps messages (and so runs
    // this again) leaves the rest in order. What is queued meanwhile waits for the next wake-up: another
    // worker may write as fast as the controls take it, and a read that waits behind this must still end.
    // The lock is not held while a write runs.
    void applyWaiting() {
        std::uint64_t last = 0;
        {
            std::lock_guard lock(mu_);
            last = queued_;
            // Cells and captions written from now on queue behind the mark, not into what it covers.
            openBatches_.clear();
            openCaptions_.clear();
        }
        apply(last, [] { return false; });
    }

    // Applies writes, oldest first, until `timeUp` says so (asked after each write, each cell of a batch
    // counting as one). When writes are left, the caller's wake-up stays outstanding and true comes back: the
    // caller must wake the UI thread again. When none are left, the next write asks for a wake-up.
    bool applyUntil(const std::function<bool()>& timeUp) {
        return apply(std::numeric_limits<std::uint64_t>::max(), timeUp);
    }

    // Drops every queued write: the controls they were meant for are gone.
    void clear() {
        std::deque<Entry> dropped;
        std::lock_guard lock(mu_);
        dropped.swap(writes_);
        latest_.clear();
        openBatches_.clear();
        openCaptions_.clear();
        dropped_ = 0;
    }

    // Writes waiting: a batch of cells counts as one.
    std::size_t size() const {
        std::lock_guard lock(mu_);
        return writes_.size() - dropped_;
    }

  private:
    // Applies the writes queued up to `last` (counted by queued_) until `timeUp` says so; true when it
    // stopped for the time with writes left, which keeps the wake-up outstanding.
    bool apply(std::uint64_t last, const std::function<bool()>& timeUp) {
        for (;;) {
            Write next;
            {
                std::lock_guard lock(mu_);
                if (!takeNext(last, next)) {
                    if (writes_.empty()) wakePending_ = false;
                    return false;
                }
            }
            next();
            if (timeUp()) {
                std::lock_guard lock(mu_);
                dropSpent();
                if (writes_.empty()) {
                    wakePending_ = false;
                    return false;
                }
                wakePending_ = true;
                return true;
            }
        }
    }

    struct Batch {
        ControlId list;
        CellWrite apply;
        std::map<std::pair<int, int>, std::string> cells;  // (row, column) -> the cell's latest text
    };
    struct Steps {
        std::function<bool()> step;  // true once done
        bool done = false;
    };
    struct Entry {
        Write write;
        std::shared_ptr<std::string> caption;  // a caption write's text, which a later one may replace
        std::uint64_t state = 0;               // pushLatest's state, 0 for other writes
        std::shared_ptr<bool> live;    // pushLatest's writes: false once a later write replaced this one
        std::shared_ptr<Batch> batch;  // pushCell's cells, applied one at a time
        std::shared_ptr<Steps> steps;  // pushSteps' write, applied a step at a time
        std::uint64_t number = 0;      // its place in the order of queueing (queued_ when it was queued)
    };

    void append(Entry entry) {
        entry.number = ++queued_;
        writes_.push_back(std::move(entry));
    }

    bool wake() {
        if (wakePending_) return false;
        wakePending_ = true;
        return true;
    }

    // Pops what runs next (under the lock): a write, one cell of the batch or one step of the stepped write
    // at the front, if it was queued up to `last`. False when nothing is left of that.
    bool takeNext(std::uint64_t last, Write& next) {
        dropSpent();
        if (writes_.empty() || writes_.front().number > last) return false;
        Entry& front = writes_.front();
        if (front.batch) {
            Batch& batch = *front.batch;
            auto cell = batch.cells.begin();
            next = [apply = batch.apply, list = batch.list, row = cell->first.first,
                    column = cell->first.second,
                    text = std::move(cell->second)] { apply(list, row, column, text); };
            batch.cells.erase(cell);
            return true;
        }
        if (front.steps) {
            next = [steps = front.steps] { steps->done = steps->step(); };
            return true;
        }
        if (front.live && front.state != 0) {
            auto it = latest_.find(front.state);
            if (it != latest_.end() && it->second == front.live) latest_.erase(it);
        }
        if (front.caption) {
            for (auto it = openCaptions_.begin(); it != openCaptions_.end(); ++it) {
                if (it->second != front.caption) continue;
                openCaptions_.erase(it);  // applied now: a later text is a write of its own
                break;
            }
        }
        next = std::move(front.write);
        writes_.pop_front();
        return true;
    }

    // Takes off the front what has nothing left to do: a replaced state write, an emptied batch, a stepped
    // write that is done.
    void dropSpent() {
        while (!writes_.empty()) {
            Entry& front = writes_.front();
            if (front.live && !*front.live) {
                writes_.pop_front();  // a later write of the same state replaced it
                --dropped_;
            } else if (front.steps && front.steps->done) {
                writes_.pop_front();
            } else if (front.batch && front.batch->cells.empty()) {
                auto open = openBatches_.find(front.batch->list);
                if (open != openBatches_.end() && open->second == front.batch) openBatches_.erase(open);
                writes_.pop_front();
            } else {
                return;
            }
        }
    }

    // Takes the replaced state writes out once they are as many as the rest, so that the queue stays the
    // size of what is waiting however often a state is written.
    void compact() {
        if (dropped_ * 2 < writes_.size()) return;
        std::erase_if(writes_, [](const Entry& e) { return e.live && !*e.live; });
        dropped_ = 0;
    }

    mutable std::mutex mu_;
    std::deque<Entry> writes_;
    std::map<std::uint64_t, std::shared_ptr<bool>> latest_;           // each state's waiting write
    std::map<ControlId, std::shared_ptr<Batch>> openBatches_;         // each list's batch that cells may join
    std::map<ControlId, std::shared_ptr<std::string>> openCaptions_;  // captions a later text may replace
    std::size_t dropped_ = 0;   // replaced state writes still waiting in writes_
    std::uint64_t queued_ = 0;  // entries queued so far
    bool wakePending_ = false;
};

}  // namespace xl::win32
