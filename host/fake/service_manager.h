// The service manager: a table of services with their start type, delayed flag and running state, changed by
// the calls as the real manager changes them (a stop to a stopped service gives 1062, a start to a running
// one 1056, a start of a disabled one 1058, any call on a missing one 1060). A service may depend on others:
// a start first starts those that are stopped, and fails with 1068 when one of them cannot start (1075 when
// one is missing), as the real manager does. Every call is recorded; a test's script can answer any call with
// a Windows error code instead. Some services may refuse every change, as today's Windows refuses changes to
// some of its own services even to administrators. The machine-wide lock of service runs is one for the fake:
// another program may be made to hold it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;

enum class ServiceCallKind { Query, SetStartType, Stop, Start };

struct ServiceCall {
    ServiceCallKind kind;
    std::string key;
    StartType type = StartType::Manual;  // SetStartType only
    bool delayed = false;                // SetStartType only
};

class FakeServiceManager final : public ServiceManager {
  public:
    explicit FakeServiceManager(const Failures& failures) : failures_(failures) {}

    // The machine's services, each with the services it depends on; key names compare in any letter case, as
    // the real manager's do.
    void addService(std::string_view key, ServiceState state, std::vector<std::string> dependsOn = {});
    // From now on every change to the service (start type, stop, start) is refused with 5 (access denied);
    // queries still answer.
    void refuseChanges(std::string_view key);
    std::optional<ServiceState> service(std::string_view key) const;

    // Answers every call from now on before it acts: 0 lets it act as the real manager would, anything else
    // is the call's error. Called on the calling thread, outside the fake's lock.
    void answer(std::function<std::uint32_t(const ServiceCall&)> answer);

    std::vector<ServiceCall> calls() const;    // every call, in order
    std::vector<ServiceCall> changes() const;  // the calls that are not queries
    // Every prepare() hint, in order (hints are not calls: the fake acts the same without them).
    std::vector<std::pair<std::string, ServiceWork>> prepared() const;
    int connections() const;   // sessions opened so far
    int openSessions() const;  // sessions not yet closed

    // Another program holds the machine-wide lock (true) or lets it go (false).
    void holdLockElsewhere(bool held);
    bool lockHeld() const;  // by a run of this program or by another

    std::unique_ptr<ServiceSession> connect(std::uint32_t& error) override;
    std::unique_ptr<ServiceRunLock> lockRuns(std::uint32_t& error) override;

  private:
    class Session;
    class Lock;
    struct Service {
        ServiceState state;
        std::vector<std::string> dependsOn;
    };
    std::uint32_t perform(const ServiceCall& call, ServiceSession::Answer* queried);
    std::uint32_t startLocked(Service& service, std::size_t depth);

    const Failures& failures_;
    mutable std::mutex mu_;
    std::map<std::string, Service> services_;  // lower-case key
    std::function<std::uint32_t(const ServiceCall&)> answer_;
    std::vector<ServiceCall> calls_;
    std::vector<std::pair<std::string, ServiceWork>> prepared_;
    std::set<std::string> refusing_;  // lower-case keys
    bool lockedHere_ = false;
    bool lockedElsewhere_ = false;
    int connections_ = 0;
    int openSessions_ = 0;
};

}  // namespace xl::fake
