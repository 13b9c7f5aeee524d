#include "services/service_starts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace xl {

namespace {

// Leaves out every dependency on a position outside the run, on the service itself, or one that closes a
// circle (the first edge back to a service whose dependencies are still being followed).
void breakCircles(std::vector<std::vector<std::size_t>>& waitsFor) {
    enum class Mark { New, Open, Done };
    std::vector<Mark> marks(waitsFor.size(), Mark::New);
    const std::function<void(std::size_t)> follow = [&](std::size_t i) {
        marks[i] = Mark::Open;
        std::erase_if(waitsFor[i],
                      [&](std::size_t j) { return j >= waitsFor.size() || marks[j] == Mark::Open; });
        for (std::size_t j : waitsFor[i])
            if (marks[j] == Mark::New) follow(j);
        marks[i] = Mark::Done;
    };
    for (std::size_t i = 0; i < waitsFor.size(); ++i)
        if (marks[i] == Mark::New) follow(i);
}

constexpr std::uint32_t kManagerBusy = 1055;  // ERROR_SERVICE_DATABASE_LOCKED
constexpr int kAttempts = 10;

}  // namespace

// What the run's thread and the workers share, under one lock.
struct ServiceStarts::Queue {
    enum class Stage {
        NotReached,  // the run has not come to this service yet
        Queued,      // its start waits for a worker, or for the services it depends on
        Asking,      // its start is being asked
        Over,        // its step is over, start and all
    };

    Queue(ServiceSession& session, std::vector<std::vector<std::size_t>> waitsFor)
        : session(session), waitsFor(std::move(waitsFor)) {
        breakCircles(this->waitsFor);
        stages.assign(this->waitsFor.size(), Stage::NotReached);
        keys.resize(stages.size());
        answers.resize(stages.size());
    }

    bool any(Stage stage) const { return std::ranges::find(stages, stage) != stages.end(); }

    // A queued start whose dependencies are all over, marked as being asked; nothing when there is none.
    std::optional<std::size_t> takeReady() {
        if (abandoned) return std::nullopt;
        for (std::size_t i = 0; i < stages.size(); ++i) {
            if (stages[i] != Stage::Queued) continue;
            if (std::ranges::all_of(waitsFor[i], [&](std::size_t j) { return stages[j] == Stage::Over; })) {
                stages[i] = Stage::Asking;
                return i;
            }
        }
        return std::nullopt;
    }

    // Asks the start at `i` with the lock let go meanwhile.
    void ask(std::size_t i, std::unique_lock<std::mutex>& lock) {
        const std::string key = keys[i];
        lock.unlock();
        std::optional<std::uint32_t> answer;
        std::exception_ptr thrown;
        try {
            // A manager that starts one service at a time answers a start that waited too long for its turn
            // (three seconds under Wine) with 1055 (ERROR_SERVICE_DATABASE_LOCKED): it is asked again, a few
            // times, since the service before it has been started meanwhile.
            for (int attempt = 1;; ++attempt) {
                answer = session.start(key);
                if (*answer != kManagerBusy || attempt == kAttempts) break;
            }
        } catch (...) {
            thrown = std::current_exception();  // rethrown on the run's thread by finish()
        }
        lock.lock();
        answers[i] = answer;
        if (thrown && !fault) fault = thrown;
        stages[i] = Stage::Over;
        changed.notify_all();
    }

    // A worker: asks whatever start is ready until the run will queue no more and none is left.
    void serve() {
        std::unique_lock lock(mu);
        for (;;) {
            if (const std::optional<std::size_t> i = takeReady()) {
                ask(*i, lock);
                continue;
            }
            if (abandoned || (finishing && !any(Stage::Queued))) return;
            changed.wait(lock);
        }
    }

    ServiceSession& session;
    std::vector<std::vector<std::size_t>> waitsFor;
    std::mutex mu;
    std::condition_variable changed;
    std::vector<Stage> stages;
    std::vector<std::string> keys;
    std::vector<std::optional<std::uint32_t>> answers;
    std::exception_ptr fault;
    bool finishing = false;  // the run queues nothing more
    bool abandoned = false;  // the run is over: what is still queued is not asked
};

ServiceStarts::ServiceStarts(ServiceSession& session, Threads& threads,
                             std::vector<std::vector<std::size_t>> waitsFor)
    : queue_(std::make_shared<Queue>(session, std::move(waitsFor))), threads_(threads) {}

ServiceStarts::~ServiceStarts() {
    std::unique_lock lock(queue_->mu);
    queue_->abandoned = true;
    queue_->finishing = true;
    queue_->changed.notify_all();
    // A start being asked uses the session, which the run closes once this is gone.
    queue_->changed.wait(lock, [this] { return !queue_->any(Queue::Stage::Asking); });
}

void ServiceStarts::start(std::size_t position, std::string key) {
    std::size_t queued = 0;
    {
        std::lock_guard lock(queue_->mu);
        if (position >= queue_->stages.size() || queue_->stages[position] != Queue::Stage::NotReached) return;
        queue_->keys[position] = std::move(key);
        queue_->stages[position] = Queue::Stage::Queued;
        queue_->changed.notify_all();
        queued = static_cast<std::size_t>(std::ranges::count_if(queue_->stages, [](Queue::Stage s) {
            return s != Queue::Stage::NotReached && s != Queue::Stage::Over;
        }));
    }
    // One more worker while there are more starts waiting or being asked than workers to ask them.
    if (!noMoreWorkers_ && workers_ < kWorkers && workers_ < queued) addWorker();
}

void ServiceStarts::settle(std::size_t position) {
    std::lock_guard lock(queue_->mu);
    if (position >= queue_->stages.size() || queue_->stages[position] != Queue::Stage::NotReached) return;
    queue_->stages[position] = Queue::Stage::Over;
    queue_->changed.notify_all();
}

void ServiceStarts::addWorker() {
    // The worker holds the queue, not this object: it may come to run only after the run is over, and then
    // finds nothing to do.
    if (threads_.start([queue = queue_] { queue->serve(); }))
        ++workers_;
    else
        noMoreWorkers_ = true;  // the program is ending, or no thread can be had: finish() asks the rest
}

std::vector<std::optional<std::uint32_t>> ServiceStarts::finish(const std::function<void()>& meanwhile) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kAnswering = std::chrono::milliseconds(50);
    std::unique_lock lock(queue_->mu);
    queue_->finishing = true;
    for (Queue::Stage& stage : queue_->stages)
        if (stage == Queue::Stage::NotReached) stage = Queue::Stage::Over;
    queue_->changed.notify_all();
    Clock::time_point answerBy = Clock::now() + kAnswering;
    for (;;) {
        if (Clock::now() >= answerBy) {
            lock.unlock();
            meanwhile();
            lock.lock();
            answerBy = Clock::now() + kAnswering;
        }
        if (workers_ == 0) {
            if (const std::optional<std::size_t> i = queue_->takeReady()) {
                queue_->ask(*i, lock);
                continue;
            }
        }
        if (!queue_->any(Queue::Stage::Queued) && !queue_->any(Queue::Stage::Asking)) break;
        queue_->changed.wait_until(lock, answerBy);
    }
    if (queue_->fault) std::rethrow_exception(std::exchange(queue_->fault, nullptr));
    return queue_->answers;
}

}  // namespace xl
