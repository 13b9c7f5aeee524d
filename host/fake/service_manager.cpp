/*
 * Imitates the Windows service manager with services kept in memory. connect hands out a Session
 * whose queries, stops, starts and start type changes go through perform, which records the call,
 * lets the test's answer override it and then applies the state rules; startLocked brings up
 * dependencies first. Service keys are lower-cased for lookup. Sessions and run locks refer back
 * to the manager and undo their count or flag when destroyed, so the manager must outlive them.
 * Errors are Windows codes, with 0 for success.
 */
#include "host/fake/service_manager.h"

#include <algorithm>

#include "host/fake/failures.h"

namespace xl::fake {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return out;
}

constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kBusy = 170;
constexpr std::uint32_t kAlreadyRunning = 1056;
constexpr std::uint32_t kDisabled = 1058;
constexpr std::uint32_t kNoSuchService = 1060;
constexpr std::uint32_t kNotActive = 1062;
constexpr std::uint32_t kDependencyFailed = 1068;
constexpr std::uint32_t kDependencyMissing = 1075;

}  // namespace

// Holds nothing but the manager, so sessions open side by side see each other's changes at once.
class FakeServiceManager::Session final : public ServiceSession {
  public:
    explicit Session(FakeServiceManager& manager) : manager_(manager) {}
    ~Session() override {
        std::lock_guard lock(manager_.mu_);
        --manager_.openSessions_;
    }

    std::uint32_t query(std::string_view key, ServiceState& state) override {
        Answer answer;
        const std::uint32_t error = manager_.perform({ServiceCallKind::Query, std::string(key)}, &answer);
        // On an error the caller's state is left as it was.
        if (error == 0) state = answer.state;
        return error;
    }
    std::vector<Answer> queryAll(std::span<const std::string_view> keys) override {
        std::vector<Answer> answers(keys.size());
        // One perform per key, so each query is recorded and answered on its own: a missing
        // service puts 1060 in its entry and the rest are still queried.
        for (std::size_t i = 0; i < keys.size(); ++i)
            answers[i].error = manager_.perform({ServiceCallKind::Query, std::string(keys[i])}, &answers[i]);
        return answers;
    }
    std::uint32_t setStartType(std::string_view key, StartType type, bool delayed) override {
        return manager_.perform({ServiceCallKind::SetStartType, std::string(key), type, delayed}, nullptr);
    }
    std::uint32_t stop(std::string_view key) override {
        return manager_.perform({ServiceCallKind::Stop, std::string(key)}, nullptr);
    }
    std::uint32_t start(std::string_view key) override {
        return manager_.perform({ServiceCallKind::Start, std::string(key)}, nullptr);
    }
    void prepare(std::span<const ServicePlan> plans) override {
        std::lock_guard lock(manager_.mu_);
        // Only noted for prepared(); no service changes here.
        for (const ServicePlan& plan : plans) manager_.prepared_.emplace_back(plan.key, plan.work);
    }

  private:
    FakeServiceManager& manager_;
};

class FakeServiceManager::Lock final : public ServiceRunLock {
  public:
    explicit Lock(FakeServiceManager& manager) : manager_(manager) {}
    ~Lock() override {
        std::lock_guard lock(manager_.mu_);
        // Clears only the lock taken through lockRuns; one held elsewhere stays until
        // holdLockElsewhere(false).
        manager_.lockedHere_ = false;
    }

  private:
    FakeServiceManager& manager_;
};

void FakeServiceManager::refuseChanges(std::string_view key) {
    std::lock_guard lock(mu_);
    refusing_.insert(lower(key));
}

void FakeServiceManager::holdLockElsewhere(bool held) {
    std::lock_guard lock(mu_);
    lockedElsewhere_ = held;
}

bool FakeServiceManager::lockHeld() const {
    std::lock_guard lock(mu_);
    return lockedHere_ || lockedElsewhere_;
}

std::unique_ptr<ServiceRunLock> FakeServiceManager::lockRuns(std::uint32_t& error) {
    std::lock_guard lock(mu_);
    // A second request fails at once with 170 instead of waiting, whoever holds the lock. error is
    // written only on failure.
    if (lockedHere_ || lockedElsewhere_) {
        error = kBusy;
        return nullptr;
    }
    lockedHere_ = true;
    return std::make_unique<Lock>(*this);
}

void FakeServiceManager::addService(std::string_view key, ServiceState state,
                                    std::vector<std::string> dependsOn) {
    std::lock_guard lock(mu_);
    // Adding a key again replaces its state and dependencies. The dependencies need not exist yet,
    // as they are looked up when the service starts.
    services_[lower(key)] = {state, std::move(dependsOn)};
}

std::optional<ServiceState> FakeServiceManager::service(std::string_view key) const {
    std::lock_guard lock(mu_);
    const auto it = services_.find(lower(key));
    if (it == services_.end()) return std::nullopt;
    return it->second.state;
}

void FakeServiceManager::answer(std::function<std::uint32_t(const ServiceCall&)> answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
}

std::vector<ServiceCall> FakeServiceManager::calls() const {
    std::lock_guard lock(mu_);
    return calls_;
}

std::vector<ServiceCall> FakeServiceManager::changes() const {
    std::lock_guard lock(mu_);
    std::vector<ServiceCall> out;
    // Refused and failed attempts are included, since perform records a call before deciding its
    // result.
    std::ranges::copy_if(calls_, std::back_inserter(out),
                         [](const ServiceCall& c) { return c.kind != ServiceCallKind::Query; });
    return out;
}

std::vector<std::pair<std::string, ServiceWork>> FakeServiceManager::prepared() const {
    std::lock_guard lock(mu_);
    return prepared_;
}

int FakeServiceManager::connections() const {
    std::lock_guard lock(mu_);
    return connections_;
}

int FakeServiceManager::openSessions() const {
    std::lock_guard lock(mu_);
    return openSessions_;
}

std::unique_ptr<ServiceSession> FakeServiceManager::connect(std::uint32_t& error) {
    if (failures_.fails(HostCall::ConnectServiceManager)) {
        error = kAccessDenied;
        return nullptr;
    }
    std::lock_guard lock(mu_);
    // connections_ counts up, while openSessions_ falls again when a session is destroyed, so a
    // session still alive shows in openSessions(). A failed connect counts in neither.
    ++connections_;
    ++openSessions_;
    return std::make_unique<Session>(*this);
}

// A Query needs a non-null queried; the other kinds do not touch it.
std::uint32_t FakeServiceManager::perform(const ServiceCall& call, ServiceSession::Answer* queried) {
    std::function<std::uint32_t(const ServiceCall&)> answer;
    {
        std::lock_guard lock(mu_);
        calls_.push_back(call);
        answer = answer_;
    }
    // Called without mu_, so the answer may use the fake's own methods, such as addService, in the
    // middle of a call. A nonzero result ends the call before any state is touched; 0 lets the
    // rules below decide.
    if (answer)
        if (const std::uint32_t error = answer(call); error != 0) return error;

    std::lock_guard lock(mu_);
    const auto it = services_.find(lower(call.key));
    if (it == services_.end()) return kNoSuchService;
    // Comes after the lookup, so an unknown service gives 1060 even when its key is refused.
    // Queries are let through.
    if (call.kind != ServiceCallKind::Query && refusing_.contains(it->first)) return kAccessDenied;
    ServiceState& s = it->second.state;
    switch (call.kind) {
        case ServiceCallKind::Query:
            queried->state = s;
            queried->dependsOn = it->second.dependsOn;
            return 0;
        case ServiceCallKind::SetStartType:
            // Disabling a running service does not stop it; the type matters at the next start.
            s.startType = call.type;
            s.delayed = call.delayed;
            return 0;
        case ServiceCallKind::Stop:
            if (!s.running) return kNotActive;
            s.running = false;
            return 0;
        case ServiceCallKind::Start:
            if (s.running) return kAlreadyRunning;
            return startLocked(it->second, 0);
    }
    return 0;
}

// Caller holds mu_. Starts the dependencies depth first, then the service itself. A failure
// further down turns into 1068: if A needs B and B is disabled, B's own start gives 1058 but A's
// gives 1068. Dependencies started before a later one fails stay running.
std::uint32_t FakeServiceManager::startLocked(Service& service, std::size_t depth) {
    if (service.state.running) return 0;
    if (service.state.startType == StartType::Disabled) return kDisabled;
    // A circle of dependencies never comes back to a service that can start.
    if (depth > services_.size()) return kDependencyFailed;
    for (const std::string& key : service.dependsOn) {
        const auto needed = services_.find(lower(key));
        if (needed == services_.end()) return kDependencyMissing;
        // A dependency that refuses changes is no obstacle while it runs, since nothing about it
        // has to change.
        if (refusing_.contains(needed->first) && !needed->second.state.running) return kDependencyFailed;
        // Without a circle the depth stays below the number of services. If two services need each
        // other, the depth runs 0, 1, 2 and then 3, which exceeds 2, so the start fails and both
        // stay stopped.
        if (startLocked(needed->second, depth + 1) != 0) return kDependencyFailed;
    }
    service.state.running = true;
    return 0;
}

}  // namespace xl::fake
