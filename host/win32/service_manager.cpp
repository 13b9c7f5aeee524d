#include "host/win32/service_manager.h"

#include <windows.h>

#include <sddl.h>
#include <winsvc.h>

#include <algorithm>
#include <condition_variable>
#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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

// Closes service handles on a thread of its own. Closing a handle is a round trip to the service manager like
// any call (milliseconds under Wine), and nothing waits for its answer: the run goes on with its next action
// meanwhile. Every handle handed over is closed before the closer is destroyed.
class Closer {
  public:
    Closer() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread: each handle is closed at once, as it is handed over.
        }
    }
    ~Closer() {
        {
            std::lock_guard lock(mu_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    void close(SC_HANDLE handle) noexcept {
        if (handle == nullptr) return;
        if (!thread_.joinable()) {
            ::CloseServiceHandle(handle);
            return;
        }
        {
            std::lock_guard lock(mu_);
            waiting_.push_back(handle);
        }
        wake_.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(mu_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            std::vector<SC_HANDLE> batch;
            batch.swap(waiting_);
            if (batch.empty() && ending_) return;
            lock.unlock();
            for (SC_HANDLE handle : batch) ::CloseServiceHandle(handle);
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable wake_;
    std::vector<SC_HANDLE> waiting_;
    bool ending_ = false;
    std::thread thread_;
};

// An open service, handed to the closer when it goes out of scope unless it was only borrowed.
class Opened {
  public:
    explicit Opened(Closer& closer) : closer_(closer) {}
    ~Opened() { release(); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(SC_HANDLE handle) {
        release();
        handle_ = handle;
        owned_ = true;
    }
    void borrow(SC_HANDLE handle) {
        release();
        handle_ = handle;
        owned_ = false;
    }

  private:
    void release() {
        if (owned_) closer_.close(handle_);
        handle_ = nullptr;
    }

    Closer& closer_;
    SC_HANDLE handle_ = nullptr;
    bool owned_ = false;
};

class Session final : public ServiceSession {
  public:
    explicit Session(UniqueService manager) : manager_(std::move(manager)) {}

    std::uint32_t query(std::string_view key, ServiceState& state) override {
        const Traced traced("query", key);
        Opened service(closer_);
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
        state.startType = static_cast<StartType>(config->dwStartType);
        state.delayed = delayed.fDelayedAutostart != FALSE;
        state.running = status.dwCurrentState != SERVICE_STOPPED;
        return 0;
    }

    // Every service at once, as the service manager keeps them: one listing says which services exist and
    // which run, and each one's start type and delayed flag are read where the manager itself keeps them, its
    // key under HKLM\SYSTEM\CurrentControlSet\Services (it writes a change there before it answers). That is
    // one round trip to the manager in place of five a service. A service whose key cannot be read as
    // expected is asked the long way.
    std::vector<Answer> queryAll(std::span<const std::string_view> keys) override {
        const Traced traced("query all", std::to_string(keys.size()) + " services");
        std::vector<Answer> answers(keys.size());
        const std::optional<std::map<std::wstring, bool>> running = listRunning();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!running || !readFromRegistry(keys[i], *running, answers[i]))
                answers[i].error = query(keys[i], answers[i].state);
        }
        return answers;
    }

    std::uint32_t setStartType(std::string_view key, StartType type, bool delayed) override {
        const Traced traced("set start type", key);
        Opened service(closer_);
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
        Opened service(closer_);
        if (const DWORD error = open(key, SERVICE_STOP, service)) return error;
        SERVICE_STATUS status{};
        return ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ? 0 : ::GetLastError();
    }

    std::uint32_t start(std::string_view key) override {
        const Traced traced("start", key);
        Opened service(closer_);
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
        releasePrepared();
        for (const ServicePlan& plan : plans) {
            Prepared& p = prepared_[std::string(plan.key)];
            p.rights = (plan.work.setStartType ? SERVICE_CHANGE_CONFIG : 0) |
                       (plan.work.stop ? SERVICE_STOP : 0) | (plan.work.start ? SERVICE_START : 0);
            if (p.rights == 0) continue;
            p.handle = ::OpenServiceW(manager_.get(), widen(plan.key).c_str(), p.rights);
            p.missing = p.handle == nullptr && ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
        }
    }

    ~Session() override { releasePrepared(); }

  private:
    static std::wstring upperCase(std::wstring text) {
        if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
        return text;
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
        if (!start || !delayed || *start > SERVICE_DISABLED) return false;
        answer.error = 0;
        answer.state.startType = static_cast<StartType>(*start);
        // Only an automatic start heeds the flag.
        answer.state.delayed = *start == SERVICE_AUTO_START && *delayed != 0;
        answer.state.running = listed->second;
        delayedFlags_[listed->first] = *delayed != 0;
        return true;
    }

    DWORD open(std::string_view key, DWORD rights, Opened& service) {
        if (const auto found = prepared_.find(key); found != prepared_.end()) {
            const Prepared& p = found->second;
            if (p.missing) return ERROR_SERVICE_DOES_NOT_EXIST;
            if (p.handle != nullptr && (p.rights & rights) == rights) {
                service.borrow(p.handle);
                return 0;
            }
        }
        service.reset(::OpenServiceW(manager_.get(), widen(key).c_str(), rights));
        return service ? 0 : ::GetLastError();
    }

    void releasePrepared() {
        for (const auto& [key, p] : prepared_) closer_.close(p.handle);
        prepared_.clear();
    }

    UniqueService manager_;
    std::map<std::wstring, bool> delayedFlags_;  // by key name in capitals, as the listing read them
    Closer closer_;  // destroyed before the manager: every service handle is closed before the manager's
    // The services opened ahead by prepare(), by key name; handed to the closer with the session (a run is
    // over in about a second, and closing them as it goes measured no faster).
    struct Prepared {
        DWORD rights = 0;
        SC_HANDLE handle = nullptr;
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
