#include "host/win32/wmi.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include <windows.h>

#include "host/win32/trace.h"
#include "host/win32/wmi_query.h"

namespace xl::win32 {

using Clock = std::chrono::steady_clock;

namespace {

// The one ROOT\CIMV2 connection of the queries that run at the same time: made by the first and released by
// the last to finish, on its worker (a COM pointer must not outlive the apartment it was made in, and a
// worker leaves the apartment when it ends).
class Cimv2 {
  public:
    std::vector<WmiInstance> query(const std::string& className, const std::vector<std::string>& properties,
                                   Clock::time_point deadline) {
        User user(*this);
        return user.services ? queryInstances(user.services.Get(), className, properties, deadline)
                             : std::vector<WmiInstance>{};
    }

  private:
    struct User {
        Cimv2& owner;
        Microsoft::WRL::ComPtr<IWbemServices> services;

        explicit User(Cimv2& o) : owner(o) {
            // Connected under the lock: the queries that start meanwhile wait for this one connection.
            std::lock_guard lock(owner.mu_);
            ++owner.users_;
            if (!owner.tried_) {
                owner.tried_ = true;
                trace("wmi: connecting");
                owner.services_ = connectCimv2();
                trace("wmi: connected");
            }
            services = owner.services_;
        }
        ~User() {
            services.Reset();
            std::lock_guard lock(owner.mu_);
            if (--owner.users_ == 0) {
                owner.services_.Reset();
                owner.tried_ = false;
            }
        }
        User(const User&) = delete;
        User& operator=(const User&) = delete;
    };

    std::mutex mu_;
    int users_ = 0;
    bool tried_ = false;
    Microsoft::WRL::ComPtr<IWbemServices> services_;
};

// The sound and video classes make WMI load the sound and graphics stacks (under Wine into this process,
// where they take most of a second). Run at the same time they contend for the module loader and take
// longer together than one after the other, and they hold up the window being built meanwhile: so they run
// one at a time, in the order they were announced, while every other query runs beside them.
bool loadsDeviceStacks(std::string_view className) {
    return className == "Win32_SoundDevice" || className == "Win32_VideoController";
}

// Why an exception ended a call, for the fault report. The text lives as long as `failure` does.
const char* reasonOf(const std::exception_ptr& failure) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

struct Win32Wmi::Query {
    std::string className;
    std::vector<std::string> properties;
    Clock::time_point deadline;
    bool inLane = false;  // waits for the device lane (loadsDeviceStacks)
    int laneTicket = 0;   // its place in the device lane: the lane runs its queries in the order launched
    bool done = false;    // under Shared::mu, as is the result
    std::vector<WmiInstance> result;

    Query(std::string_view cls, std::span<const std::string_view> props)
        : className(cls), properties(props.begin(), props.end()) {}

    bool matches(std::string_view cls, std::span<const std::string_view> props) const {
        if (className != cls || properties.size() != props.size()) return false;
        for (std::size_t i = 0; i < props.size(); ++i)
            if (properties[i] != props[i]) return false;
        return true;
    }
};

struct Win32Wmi::Shared {
    Threads& threads;
    Window& faults;
    const Clock::duration bound;
    const Runner runner;

    std::mutex mu;
    std::condition_variable finished;               // callers wait here for their query
    std::vector<std::shared_ptr<Query>> announced;  // prefetched and not yet asked for
    int laneQueries = 0;                            // started in the device lane and not yet ended
    std::timed_mutex lane;                          // held by the device-lane query that runs
    int laneTickets = 0;                            // handed out so far
    int laneTurn = 0;                               // the ticket whose turn it is
    std::condition_variable laneTurnChanged;

    Shared(Threads& t, Window& f, Clock::duration b, Runner r)
        : threads(t), faults(f), bound(b), runner(std::move(r)) {}

    // Made without allocating: the failure may be that memory ran out.
    void report(const char* call, std::string_view className, std::exception_ptr failure) noexcept {
        char place[192];
        std::snprintf(place, sizeof place, "WMI %s %.*s", call,
                      static_cast<int>(std::min<std::size_t>(className.size(), 120)), className.data());
        faults.reportFault(place, reasonOf(failure));
    }

    void finish(Query& query, std::vector<WmiInstance> result) {
        {
            std::lock_guard lock(mu);
            query.result = std::move(result);
            query.done = true;
            if (query.inLane) --laneQueries;
        }
        finished.notify_all();
    }

    void work(Query& query) {
        std::vector<WmiInstance> result;
        try {
            std::unique_lock<std::timed_mutex> turn;
            if (query.inLane) {
                // In the order announced, which is the order the page asks: the first one asked is the first
                // one ready.
                std::unique_lock wait(mu);
                laneTurnChanged.wait_until(wait, query.deadline,
                                           [&] { return laneTurn >= query.laneTicket; });
                wait.unlock();
                turn = std::unique_lock(lane, query.deadline);
            }
            if (!query.inLane || turn.owns_lock()) {
                trace("wmi: start " + query.className);
                result = runner(query.className, query.properties, query.deadline);
                trace("wmi: end " + query.className);
            }
        } catch (...) {
            report("query", query.className, std::current_exception());
        }
        if (query.inLane) {
            {
                std::lock_guard lock(mu);
                laneTurn = std::max(laneTurn, query.laneTicket + 1);
            }
            laneTurnChanged.notify_all();
        }
        finish(query, std::move(result));
    }

    // True once the query has answered, false when its bound passed first or the window closed meanwhile. A
    // window's thread keeps answering its messages while it waits, as in the routine's own pass of pending
    // events: a window that answers nothing for seconds counts as hung (its frame is greyed, other programs'
    // calls to it fail), and a close (the title bar's button, Alt+F4, a posted close) must stop the workers
    // at once, not after the sound and video classes have answered.
    bool awaitAnswer(std::unique_lock<std::mutex>& lock, const Query& query) {
        const bool window = ::IsGUIThread(FALSE) != FALSE;
        const auto slice = std::chrono::milliseconds(window ? 50 : 1000);
        while (!query.done) {
            const auto now = Clock::now();
            if (now >= query.deadline) return false;
            finished.wait_until(lock, std::min(query.deadline, now + slice), [&] { return query.done; });
            if (window && !query.done) {
                lock.unlock();
                faults.processPendingEvents();
                const bool closing = faults.closing();
                lock.lock();
                if (closing) return query.done;
            }
        }
        return true;
    }

    // Starts the query on a worker of its own; its bound runs from now. A query queued behind others in the
    // device lane also has their bounds to wait. A query that cannot start (the program is ending, or the
    // worker cannot be made) answers at once with no instance.
    static void launch(const std::shared_ptr<Shared>& me, const std::shared_ptr<Query>& query) noexcept {
        {
            std::lock_guard lock(me->mu);
            query->inLane = loadsDeviceStacks(query->className);
            int ahead = query->inLane ? me->laneQueries++ : 0;
            if (query->inLane) query->laneTicket = me->laneTickets++;
            query->deadline = Clock::now() + me->bound * (ahead + 1);
        }
        bool started = false;
        try {
            started = me->threads.start([me, query] { me->work(*query); });
        } catch (...) {
            me->report("start", query->className, std::current_exception());
        }
        if (!started) me->finish(*query, {});
    }
};

Win32Wmi::Win32Wmi(Threads& threads, Window& faults)
    : Win32Wmi(threads, faults, kQueryBound,
               [cimv2 = std::make_shared<Cimv2>()](
                   const std::string& className, const std::vector<std::string>& properties,
                   Clock::time_point deadline) { return cimv2->query(className, properties, deadline); }) {}

Win32Wmi::Win32Wmi(Threads& threads, Window& faults, std::chrono::milliseconds bound, Runner runner)
    : shared_(std::make_shared<Shared>(threads, faults, bound, std::move(runner))) {}

void Win32Wmi::prefetch(std::span<const WmiQuery> queries) {
    try {
        std::vector<std::shared_ptr<Query>> fresh;
        {
            std::lock_guard lock(shared_->mu);
            for (const WmiQuery& q : queries) {
                // Announced again before anyone asked for it: the query already started will answer.
                bool repeated = false;
                for (const auto& pending : shared_->announced)
                    if (pending->matches(q.className, q.properties)) repeated = true;
                if (repeated) continue;
                fresh.push_back(std::make_shared<Query>(q.className, q.properties));
                shared_->announced.push_back(fresh.back());
            }
        }
        // The sound and video classes take longest, one after the other: they start first, so that the last
        // answer comes as early as it can. The others, quick, run beside them; the page still takes the
        // answers in its own order.
        std::stable_partition(fresh.begin(), fresh.end(),
                              [](const auto& query) { return loadsDeviceStacks(query->className); });
        for (const auto& query : fresh) Shared::launch(shared_, query);
    } catch (...) {
        // A hint only: a query that could not be announced starts when it is asked for.
        shared_->report("prefetch", "", std::current_exception());
    }
}

std::vector<WmiInstance> Win32Wmi::instances(std::string_view className,
                                             std::span<const std::string_view> properties) {
    try {
        trace("wmi: asked " + std::string(className));
        std::shared_ptr<Query> query;
        {
            std::lock_guard lock(shared_->mu);
            auto& announced = shared_->announced;
            for (auto it = announced.begin(); it != announced.end(); ++it)
                if ((*it)->matches(className, properties)) {
                    query = *it;
                    announced.erase(it);
                    break;
                }
        }
        if (!query) {
            query = std::make_shared<Query>(className, properties);
            Shared::launch(shared_, query);
        }
        std::unique_lock lock(shared_->mu);
        // Past its own bound a query counts as a class with no instance; it may still end later, unheard.
        if (!shared_->awaitAnswer(lock, *query)) {
            trace("wmi: no answer in time " + std::string(className));
            return {};
        }
        trace("wmi: answered " + std::string(className));
        return std::move(query->result);
    } catch (...) {
        shared_->report("instances", className, std::current_exception());
        return {};  // nothing unwinds into the routine
    }
}

}  // namespace xl::win32
