#include "host/win32/service_manager.h"

#include <windows.h>

#include <sddl.h>
#include <winsvc.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/win32/text.h"
#include "host/win32/trace.h"
#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

// A system without the delayed flag (before Vista, or a service manager that does not keep it) answers the
// query or change of that setting with one of these: there the flag is simply never set.
bool noDelayedFlag(DWORD error) {
    return error == ERROR_INVALID_LEVEL || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Each call's begin and end in the developer's trace (XL_TRACE).
class Traced {
  public:
    Traced(std::string_view call, std::string_view key)
        : step_("services: " + std::string(call) + " " + std::string(key)) {
        trace(step_);
    }
    ~Traced() { trace(step_ + " done"); }
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;

  private:
    std::string step_;
};

// The service handle one call works with: the one the session opened ahead for the service when it has the
// rights (the session owns it), otherwise one opened for the call alone and closed when the call ends, on the
// thread that made it.
class CallHandle {
  public:
    SC_HANDLE get() const { return own_ ? own_.get() : prepared_; }
    void usePrepared(SC_HANDLE prepared) { prepared_ = prepared; }
    void own(UniqueService handle) { own_ = std::move(handle); }

  private:
    UniqueService own_;
    SC_HANDLE prepared_ = nullptr;
};

// The services named in a list of NUL-terminated names of `length` characters at most, groups (marked with
// SC_GROUP_IDENTIFIER) left out; an empty name ends the list.
std::vector<std::string> serviceNames(const wchar_t* list, std::size_t length) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < length && list[at] != L'\0';) {
        const std::wstring_view name(list + at, ::wcsnlen(list + at, length - at));
        if (name.front() != SC_GROUP_IDENTIFIERW) names.push_back(narrow(name));
        at += name.size() + 1;
    }
    return names;
}

class Session final : public ServiceSession {
  public:
    explicit Session(UniqueService manager) : manager_(std::move(manager)) {}

    std::uint32_t query(std::string_view key, ServiceState& state) override {
        Answer answer;
        const std::uint32_t error = ask(key, answer);
        if (error == 0) state = answer.state;
        return error;
    }

    // Every service at once, as the service manager keeps them: one listing says which services exist and
    // which run, and each one's start type, delayed flag and dependencies are read where the manager itself
    // keeps them, its key under HKLM\SYSTEM\CurrentControlSet\Services (it writes a change there before it
    // answers). That is one round trip to the manager in place of five a service. A service whose key cannot
    // be read as expected is asked the long way.
    std::vector<Answer> queryAll(std::span<const std::string_view> keys) override {
        const Traced traced("query all", std::to_string(keys.size()) + " services");
        std::vector<Answer> answers(keys.size());
        const std::optional<std::map<std::wstring, bool>> running = listRunning();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!running || !readFromRegistry(keys[i], *running, answers[i]))
                answers[i].error = ask(keys[i], answers[i]);
        }
        return answers;
    }

    std::uint32_t setStartType(std::string_view key, StartType type, bool delayed) override {
        const Traced traced("set start type", key);
        CallHandle service;
        if (const DWORD error = open(key, SERVICE_CHANGE_CONFIG, service)) return error;
        if (!::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, static_cast<DWORD>(type),
                                    SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr))
            return ::GetLastError();
        // The flag only matters for an automatic start; anything else keeps whatever it had unless asked. A
        // flag read as clear in this session's listing needs no clearing.
        if (type != StartType::Automatic && !delayed) return 0;
        const auto known = delayedFlags_.find(upperCase(widen(key)));
        if (!delayed && known != delayedFlags_.end() && !known->second) return 0;
        SERVICE_DELAYED_AUTO_START_INFO info{delayed ? TRUE : FALSE};
        if (::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &info)) {
            if (known != delayedFlags_.end()) known->second = delayed;
            return 0;
        }
        const DWORD error = ::GetLastError();
        return !delayed && noDelayedFlag(error) ? 0 : error;
    }

    std::uint32_t stop(std::string_view key) override {
        const Traced traced("stop", key);
        CallHandle service;
        if (const DWORD error = open(key, SERVICE_STOP, service)) return error;
        SERVICE_STATUS status{};
        return ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ? 0 : ::GetLastError();
    }

    std::uint32_t start(std::string_view key) override {
        const Traced traced("start", key);
        CallHandle service;
        if (const DWORD error = open(key, SERVICE_START, service)) return error;
        return ::StartServiceW(service.get(), 0, nullptr) ? 0 : ::GetLastError();
    }

    // Every service of the run is opened now with the rights of its calls to come, and each call borrows its
    // handle: one open a service in place of one a call. (Opened one after another: the manager answers the
    // opens one at a time, and two, four or eight threads measured no faster.) Where the union is refused (a
    // service may allow one of its calls and not the other), each call opens the service for itself as
    // without the hint. A service that is not there is known not to be there.
    void prepare(std::span<const ServicePlan> plans) override {
        const Traced traced("prepare", std::to_string(plans.size()) + " services");
        closePrepared();
        for (const ServicePlan& plan : plans) {
            Prepared& p = prepared_[std::string(plan.key)];
            p.rights = (plan.work.setStartType ? SERVICE_CHANGE_CONFIG : 0) |
                       (plan.work.stop ? SERVICE_STOP : 0) | (plan.work.start ? SERVICE_START : 0);
            if (p.rights == 0) continue;
            p.handle.reset(::OpenServiceW(manager_.get(), widen(plan.key).c_str(), p.rights));
            p.missing = !p.handle && ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
        }
    }

    ~Session() override { closePrepared(); }

  private:
    static std::wstring upperCase(std::wstring text) {
        if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
        return text;
    }

    // One service asked the long way: its configuration (with the services it depends on), its delayed flag
    // and its status, each a round trip to the manager.
    std::uint32_t ask(std::string_view key, Answer& answer) {
        const Traced traced("query", key);
        CallHandle service;
        if (const DWORD error = open(key, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS, service)) return error;

        // 8 KB is the most the configuration can take; one more try covers a system that says otherwise.
        DWORD needed = 8192;
        std::vector<std::byte> buffer;
        for (int attempt = 0;; ++attempt) {
            buffer.resize(needed);
            if (::QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                      needed, &needed))
                break;
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || attempt > 0) return ::GetLastError();
        }
        const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.data());

        // Only an automatic start heeds the delayed flag, so only then is it worth a second question.
        SERVICE_DELAYED_AUTO_START_INFO delayed{};
        if (config->dwStartType == SERVICE_AUTO_START &&
            !::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DELAYED_AUTO_START_INFO,
                                    reinterpret_cast<BYTE*>(&delayed), sizeof delayed, &needed)) {
            if (!noDelayedFlag(::GetLastError())) return ::GetLastError();
            delayed.fDelayedAutostart = FALSE;
        }

        SERVICE_STATUS status{};
        if (!::QueryServiceStatus(service.get(), &status)) return ::GetLastError();

        if (config->dwStartType > SERVICE_DISABLED) return ERROR_INVALID_DATA;
        answer.state.startType = static_cast<StartType>(config->dwStartType);
        answer.state.delayed = delayed.fDelayedAutostart != FALSE;
        answer.state.running = status.dwCurrentState != SERVICE_STOPPED;
        answer.dependsOn.clear();
        if (config->lpDependencies != nullptr) {
            const auto* end = reinterpret_cast<const wchar_t*>(buffer.data() + buffer.size());
            answer.dependsOn =
                serviceNames(config->lpDependencies, static_cast<std::size_t>(end - config->lpDependencies));
        }
        return 0;
    }

    // Every service the manager has, by key name in capitals: whether it runs. Nothing when it cannot list.
    std::optional<std::map<std::wstring, bool>> listRunning() {
        std::vector<std::byte> buffer(64 * 1024);
        std::map<std::wstring, bool> running;
        DWORD resume = 0;
        for (;;) {
            DWORD needed = 0;
            DWORD count = 0;
            const BOOL done =
                ::EnumServicesStatusExW(manager_.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32 | SERVICE_DRIVER,
                                        SERVICE_STATE_ALL, reinterpret_cast<BYTE*>(buffer.data()),
                                        static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr);
            if (!done && ::GetLastError() != ERROR_MORE_DATA) return std::nullopt;
            const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
            for (DWORD i = 0; i < count; ++i) {
                running[upperCase(services[i].lpServiceName)] =
                    services[i].ServiceStatusProcess.dwCurrentState != SERVICE_STOPPED;
            }
            if (done) return running;
            if (count == 0) buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
        }
    }

    // One listed service's state from its key; false when it must be asked the long way.
    bool readFromRegistry(std::string_view key, const std::map<std::wstring, bool>& running, Answer& answer) {
        const std::wstring name = widen(key);
        if (name.empty() || name.find(L'\\') != std::wstring::npos) return false;
        const auto listed = running.find(upperCase(name));
        if (listed == running.end()) {
            answer.error = ERROR_SERVICE_DOES_NOT_EXIST;
            return true;
        }
        HKEY raw = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"SYSTEM\\CurrentControlSet\\Services\\" + name).c_str(), 0,
                            KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
            return false;
        const UniqueKey serviceKey(raw);
        // A number the key holds; `missing` when it has no such value, nothing when it holds something else.
        const auto number = [&serviceKey](const wchar_t* value, DWORD missing) -> std::optional<DWORD> {
            DWORD data = 0;
            DWORD size = sizeof data;
            DWORD type = 0;
            const LSTATUS status = ::RegQueryValueExW(serviceKey.get(), value, nullptr, &type,
                                                      reinterpret_cast<BYTE*>(&data), &size);
            if (status == ERROR_FILE_NOT_FOUND) return missing;
            if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return std::nullopt;
            return data;
        };
        constexpr DWORD kNoStart = 0xFFFFFFFF;
        const std::optional<DWORD> start = number(L"Start", kNoStart);
        const std::optional<DWORD> delayed = number(L"DelayedAutostart", 0);
        std::optional<std::vector<std::string>> dependsOn = dependencies(serviceKey.get());
        if (!start || !delayed || !dependsOn || *start > SERVICE_DISABLED) return false;
        answer.error = 0;
        answer.dependsOn = std::move(*dependsOn);
        answer.state.startType = static_cast<StartType>(*start);
        // Only an automatic start heeds the flag.
        answer.state.delayed = *start == SERVICE_AUTO_START && *delayed != 0;
        answer.state.running = listed->second;
        delayedFlags_[listed->first] = *delayed != 0;
        return true;
    }

    // The services a service's key says it depends on (its DependOnService list); none when it has no such
    // value, nothing when it holds something else.
    static std::optional<std::vector<std::string>> dependencies(HKEY serviceKey) {
        DWORD type = 0;
        DWORD size = 0;
        LSTATUS status = ::RegQueryValueExW(serviceKey, L"DependOnService", nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
        if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return std::nullopt;
        std::vector<wchar_t> list(size / sizeof(wchar_t) + 1, L'\0');
        status = ::RegQueryValueExW(serviceKey, L"DependOnService", nullptr, &type,
                                    reinterpret_cast<BYTE*>(list.data()), &size);
        if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return std::nullopt;
        return serviceNames(list.data(), std::min<std::size_t>(list.size(), size / sizeof(wchar_t)));
    }

    DWORD open(std::string_view key, DWORD rights, CallHandle& service) {
        if (const auto found = prepared_.find(key); found != prepared_.end()) {
            const Prepared& p = found->second;
            if (p.missing) return ERROR_SERVICE_DOES_NOT_EXIST;
            if (p.handle && (p.rights & rights) == rights) {
                service.usePrepared(p.handle.get());
                return 0;
            }
        }
        UniqueService opened(::OpenServiceW(manager_.get(), widen(key).c_str(), rights));
        if (!opened) return ::GetLastError();
        service.own(std::move(opened));
        return 0;
    }

    // The prepared services are closed when the run is over, on its thread.
    void closePrepared() {
        if (prepared_.empty()) return;
        const Traced traced("close", std::to_string(prepared_.size()) + " prepared services");
        prepared_.clear();
    }

    UniqueService manager_;  // declared first: closed after every service handle of the session
    std::map<std::wstring, bool> delayedFlags_;  // by key name in capitals, as the listing read them
    // The services opened ahead by prepare(), by key name.
    struct Prepared {
        DWORD rights = 0;
        UniqueService handle;
        bool missing = false;
    };
    std::map<std::string, Prepared, std::less<>> prepared_;
};

// A named mutex in the global namespace, seen by every session of the machine. Only the system and the
// administrators may open it, so another user can neither hold it to block the runs nor release it.
constexpr wchar_t kRunLockName[] = L"Global\\XiulingServiceRun";
constexpr wchar_t kRunLockAccess[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

class RunLock final : public ServiceRunLock {
  public:
    explicit RunLock(UniqueHandle mutex) : mutex_(std::move(mutex)) {}
    ~RunLock() override { ::ReleaseMutex(mutex_.get()); }  // on the thread that took it: the run's

  private:
    UniqueHandle mutex_;
};

// XL_HOLD_SERVICE_LOCK_MS (for tests): the run waits this long (at most a minute) once it holds the lock, so
// that a second program can be started meanwhile.
void holdForTests() {
    wchar_t value[16] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"XL_HOLD_SERVICE_LOCK_MS", value, 16);
    if (n == 0 || n >= 16) return;
    const unsigned long ms = std::wcstoul(value, nullptr, 10);
    ::Sleep(static_cast<DWORD>(std::min(ms, 60000ul)));
}

}  // namespace

std::unique_ptr<ServiceRunLock> Win32ServiceManager::lockRuns(std::uint32_t& error) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kRunLockAccess, SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
        error = ::GetLastError();
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    UniqueHandle mutex(::CreateMutexW(&attributes, FALSE, kRunLockName));
    const DWORD created = ::GetLastError();
    ::LocalFree(descriptor);
    if (!mutex) {
        error = created;  // 5: made by someone without the right to let us in
        return nullptr;
    }
    // An abandoned lock was held by a run that ended without letting it go: it is this run's now.
    const DWORD waited = ::WaitForSingleObject(mutex.get(), 0);
    if (waited == WAIT_TIMEOUT) {
        error = ERROR_BUSY;
        return nullptr;
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        error = ::GetLastError();
        return nullptr;
    }
    holdForTests();
    return std::make_unique<RunLock>(std::move(mutex));
}

std::unique_ptr<ServiceSession> Win32ServiceManager::connect(std::uint32_t& error) {
    // Connecting and listing the services (read-only rights every user has) are all the manager handle is
    // for: the rights each call needs are asked of the service.
    UniqueService manager(
        ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) {
        error = ::GetLastError();
        return nullptr;
    }
    return std::make_unique<Session>(std::move(manager));
}

}  // namespace xl::win32
