#include "host/win32/service_manager.h"

#include <windows.h>

#include <winsvc.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/win32/text.h"
#include "host/win32/trace.h"
#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

constexpr std::size_t kQueryThreads = 4;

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

// An open service, handed to the closer when it goes out of scope.
class Opened {
  public:
    explicit Opened(Closer& closer) : closer_(closer) {}
    ~Opened() { closer_.close(handle_); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(SC_HANDLE handle) {
        closer_.close(handle_);
        handle_ = handle;
    }

  private:
    Closer& closer_;
    SC_HANDLE handle_ = nullptr;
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

    // The service manager answers several callers at once, and each answer is mostly a wait for it: a few
    // threads, each asking for every n-th service, take a fraction of the time of one asking for all.
    std::vector<Answer> queryAll(std::span<const std::string_view> keys) override {
        std::vector<Answer> answers(keys.size());
        const std::size_t threads = std::min<std::size_t>(kQueryThreads, keys.size());
        const auto askEveryNth = [&](std::size_t first) {
            for (std::size_t i = first; i < keys.size(); i += threads)
                answers[i].error = query(keys[i], answers[i].state);
        };
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(askEveryNth, t);
        if (threads > 0) askEveryNth(0);
        for (std::thread& helper : helpers) helper.join();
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
        // The flag only matters for an automatic start; anything else keeps whatever it had unless asked.
        if (type != StartType::Automatic && !delayed) return 0;
        SERVICE_DELAYED_AUTO_START_INFO info{delayed ? TRUE : FALSE};
        if (::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &info)) return 0;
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

  private:
    DWORD open(std::string_view key, DWORD rights, Opened& service) {
        service.reset(::OpenServiceW(manager_.get(), widen(key).c_str(), rights));
        return service ? 0 : ::GetLastError();
    }

    UniqueService manager_;
    Closer closer_;  // destroyed first: every service handle is closed before the manager's
};

}  // namespace

std::unique_ptr<ServiceSession> Win32ServiceManager::connect(std::uint32_t& error) {
    // Connecting is all the manager handle is for: the rights each call needs are asked of the service.
    UniqueService manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        error = ::GetLastError();
        return nullptr;
    }
    return std::make_unique<Session>(std::move(manager));
}

}  // namespace xl::win32
