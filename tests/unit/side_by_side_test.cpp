// One job over several threads at once: how many run, that all have ended when the call returns, and that a
// fault on any of them reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/side_by_side.h"

namespace xl {
namespace {

// The runs of `work` that have begun and ended; each run waits, within a generous deadline, until `together`
// runs are under way, so that runs counted together really ran at the same time.
struct Runs {
    explicit Runs(int together) : together(together) {}

    void run() {
        std::unique_lock lock(mu);
        threads.insert(std::this_thread::get_id());
        ++begun;
        arrived.notify_all();
        arrived.wait_for(lock, std::chrono::seconds(30), [this] { return begun >= together; });
        ++ended;
    }

    const int together;
    std::mutex mu;
    std::condition_variable arrived;
    std::set<std::thread::id> threads;
    int begun = 0;
    int ended = 0;
};

TEST(SideBySide, RunsAsManyThreadsAsMayStartAndReturnsWhenAllHaveEnded) {
    constexpr int kAny = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        std::size_t count;
        int helpersAllowed;  // how many times the start is allowed
        int runs;            // all at once, the caller's among them
    } cases[] = {
        {"no count is the caller alone", 0, kAny, 1},
        {"one is the caller alone", 1, kAny, 1},
        {"four are the caller and three helpers", 4, kAny, 4},
        {"a helper refused leaves its share to the others", 4, 1, 2},
        {"no helper at all leaves the caller", 4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runs runs(c.runs);
        int allowed = c.helpersAllowed;
        runSideBySide(
            c.count, [&] { runs.run(); }, [&] { return allowed-- > 0; });
        EXPECT_EQ(runs.begun, c.runs);
        EXPECT_EQ(runs.ended, c.runs);
        EXPECT_EQ(runs.threads.size(), static_cast<std::size_t>(c.runs));
        EXPECT_TRUE(runs.threads.contains(std::this_thread::get_id()));
    }
}

TEST(SideBySide, AFaultOnAnyThreadReachesTheCallerOnceTheOthersHaveEnded) {
    for (const bool onCaller : {true, false}) {
        SCOPED_TRACE(onCaller ? "thrown on the caller's thread" : "thrown on a helper");
        const std::thread::id caller = std::this_thread::get_id();
        std::mutex mu;
        std::condition_variable changed;
        bool thrown = false;
        int ended = 0;
        std::atomic<bool> throwerChosen{false};
        const auto work = [&] {
            const bool here = std::this_thread::get_id() == caller;
            if (here == onCaller && !throwerChosen.exchange(true)) {
                {
                    std::lock_guard lock(mu);
                    thrown = true;
                }
                changed.notify_all();
                throw std::runtime_error("disk gone");
            }
            // The others are still at work when the fault is thrown.
            std::unique_lock lock(mu);
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return thrown; });
            ++ended;
        };
        try {
            runSideBySide(3, work, [] { return true; });
            ADD_FAILURE() << "no fault reached the caller";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk gone");
            std::lock_guard lock(mu);
            EXPECT_EQ(ended, 2);
        }
    }
}

}  // namespace
}  // namespace xl
