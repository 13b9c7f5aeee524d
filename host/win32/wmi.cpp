#include "host/win32/wmi.h"

#include <windows.h>

#include <oleauto.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "host/win32/com.h"
#include "host/win32/text.h"
#include "host/win32/variants.h"

namespace xl::win32 {

using Microsoft::WRL::ComPtr;

namespace {

class Bstr {
  public:
    explicit Bstr(std::wstring_view text)
        : b_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { ::SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }

  private:
    BSTR b_;
};


// The impersonation level the old moniker asked for ("impersonationLevel=impersonate").
void setBlanket(IUnknown* proxy) {
    ::CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                        RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

// A property value as the routines see it. WMI hands uint32 and uint16 over as VT_I4 and uint64 as text; the
// CIM type tells a uint32 apart, so that 2 GiB and more do not read negative.
Variant toVariant(const VARIANT& v, CIMTYPE type) {
    if (v.vt == VT_I4 && type == CIM_UINT32) return Variant::ofInt(static_cast<std::uint32_t>(v.lVal));
    if (std::optional<Variant> plain = plainValue(v)) return *plain;
    // Dates and the like read as their text; what has none (arrays, objects) reads as Null.
    ScopedVariant text;
    if (FAILED(::VariantChangeType(text.get(), const_cast<VARIANT*>(&v), VARIANT_ALPHABOOL, VT_BSTR)))
        return Variant::null();
    return Variant::ofText(bstrText((*text).bstrVal));
}

Variant property(IWbemClassObject* object, const std::string& name) {
    std::wstring wide = widen(name);
    ScopedVariant value;
    CIMTYPE type = CIM_EMPTY;
    if (FAILED(object->Get(wide.c_str(), 0, value.get(), &type, nullptr))) return Variant::missing();
    return toVariant(*value, type);
}

ComPtr<IWbemServices> connectCimv2() {
    ComPtr<IWbemLocator> locator;
    if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(locator.GetAddressOf()))))
        return nullptr;
    Bstr path(L"ROOT\\CIMV2");
    ComPtr<IWbemServices> services;
    // Bounded: without the flag a connection to a stalled service may wait indefinitely.
    if (FAILED(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT,
                                      nullptr, nullptr, services.GetAddressOf())))
        return nullptr;
    setBlanket(services.Get());
    return services;
}

// nullopt when the query fails (on Windows a property the class lacks makes the whole query invalid); an
// empty list when the class has no instance or the query does not answer in time.
std::optional<std::vector<WmiInstance>> select(IWbemServices* services, const std::string& className,
                                               const std::vector<std::string>& properties) {
    std::string query = "SELECT ";
    for (std::size_t i = 0; i < properties.size(); ++i) query += (i ? "," : "") + properties[i];
    if (properties.empty()) query += "*";
    query += " FROM " + className;

    Bstr language(L"WQL");
    Bstr text(widen(query));
    ComPtr<IEnumWbemClassObject> found;
    if (FAILED(services->ExecQuery(language.get(), text.get(),
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   found.GetAddressOf())))
        return std::nullopt;
    setBlanket(found.Get());

    std::vector<WmiInstance> out;
    const ULONGLONG deadline = ::GetTickCount64() + Win32Wmi::kQueryTimeoutMs;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return std::vector<WmiInstance>{};
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        HRESULT hr = found->Next(static_cast<long>(deadline - now), 1, object.GetAddressOf(), &returned);
        if (hr == WBEM_S_TIMEDOUT) return std::vector<WmiInstance>{};
        if (FAILED(hr)) {
            if (out.empty()) return std::nullopt;
            break;
        }
        if (returned == 0 || !object) break;  // WBEM_S_FALSE: the end
        WmiInstance values;
        values.reserve(properties.size());
        for (const std::string& name : properties) values.push_back(property(object.Get(), name));
        out.push_back(std::move(values));
    }
    return out;
}

// Which of the properties the class has; all of them when its definition cannot be read.
std::vector<bool> present(IWbemServices* services, const std::string& className,
                          const std::vector<std::string>& properties) {
    std::vector<bool> has(properties.size(), true);
    Bstr name(widen(className));
    ComPtr<IWbemClassObject> definition;
    if (FAILED(services->GetObject(name.get(), WBEM_FLAG_RETURN_WBEM_COMPLETE, nullptr,
                                   definition.GetAddressOf(), nullptr)) ||
        !definition)
        return has;
    for (std::size_t i = 0; i < properties.size(); ++i)
        has[i] = property(definition.Get(), properties[i]).kind != Variant::Kind::Missing;
    return has;
}

std::vector<WmiInstance> run(IWbemServices* services, const std::string& className,
                             const std::vector<std::string>& properties) {
    if (auto all = select(services, className, properties)) return *all;

    // A property the class lacks (Windows versions and Wine differ): ask again for the ones it has, and
    // report the others as missing.
    std::vector<bool> has = present(services, className, properties);
    std::vector<std::string> asked;
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (has[i]) asked.push_back(properties[i]);
    if (asked.size() == properties.size()) return {};  // the query failed for another reason
    auto some = select(services, className, asked);
    if (!some) return {};
    std::vector<WmiInstance> out;
    for (const WmiInstance& got : *some) {
        WmiInstance values;
        std::size_t next = 0;
        for (std::size_t i = 0; i < properties.size(); ++i)
            values.push_back(has[i] && next < got.size() ? got[next++] : Variant::missing());
        out.push_back(std::move(values));
    }
    return out;
}

struct Query {
    std::string className;
    std::vector<std::string> properties;
    bool done = false;
    std::vector<WmiInstance> result;

    bool matches(std::string_view cls, std::span<const std::string_view> props) const {
        if (className != cls || properties.size() != props.size()) return false;
        for (std::size_t i = 0; i < props.size(); ++i)
            if (properties[i] != props[i]) return false;
        return true;
    }
};

}  // namespace

struct Win32Wmi::Shared {
    std::mutex mu;
    std::condition_variable queued;    // workers wait here for work or the stop
    std::condition_variable finished;  // callers wait here for their query
    std::deque<std::shared_ptr<Query>> queue;
    std::vector<std::shared_ptr<Query>> announced;  // prefetched and not yet taken by a caller
    std::vector<HANDLE> threads;
    bool stop = false;
    int running = 0;  // workers inside the apartment

    // The one connection, made by the first worker that needs it and released by the last worker to leave
    // the apartment (a COM pointer must not outlive its apartment).
    std::mutex connectMu;
    bool connectTried = false;
    ComPtr<IWbemServices> services;

    IWbemServices* connection() {
        std::lock_guard lock(connectMu);
        if (!connectTried) {
            connectTried = true;
            services = connectCimv2();
        }
        return services.Get();
    }

    void work() {
        ScopedCom com(COINIT_MULTITHREADED);
        for (;;) {
            std::shared_ptr<Query> query;
            {
                std::unique_lock lock(mu);
                queued.wait(lock, [this] { return stop || !queue.empty(); });
                if (stop) break;
                query = std::move(queue.front());
                queue.pop_front();
            }
            std::vector<WmiInstance> result;
            try {
                if (com.ok())
                    if (IWbemServices* s = connection()) result = run(s, query->className, query->properties);
            } catch (...) {
                result.clear();  // nothing unwinds out of the thread
            }
            {
                std::lock_guard lock(mu);
                query->result = std::move(result);
                query->done = true;
            }
            finished.notify_all();
        }
        std::lock_guard lock(mu);
        if (--running == 0) {
            std::lock_guard connect(connectMu);
            services.Reset();
        }
    }

    static DWORD WINAPI entry(void* parameter) {
        auto* self = static_cast<std::shared_ptr<Shared>*>(parameter);
        (*self)->work();
        delete self;
        return 0;
    }

    // Caller holds mu. Each query queued starts one more worker, up to kWorkers.
    void enqueue(std::shared_ptr<Query> query, const std::shared_ptr<Shared>& me) {
        queue.push_back(std::move(query));
        if (static_cast<int>(threads.size()) < kWorkers) {
            auto* keep = new std::shared_ptr<Shared>(me);
            ++running;
            HANDLE thread = ::CreateThread(nullptr, 0, &Shared::entry, keep, 0, nullptr);
            if (thread != nullptr) {
                threads.push_back(thread);
            } else {
                --running;
                delete keep;
            }
        }
        queued.notify_one();
    }
};

Win32Wmi::Win32Wmi() : shared_(std::make_shared<Shared>()) {}

Win32Wmi::~Win32Wmi() {
    std::vector<HANDLE> threads;
    {
        std::lock_guard lock(shared_->mu);
        shared_->stop = true;
        threads.swap(shared_->threads);
    }
    shared_->queued.notify_all();
    // A worker stuck inside WMI is left behind: it holds its own reference to the shared state.
    if (!threads.empty())
        ::WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, kQueryTimeoutMs);
    for (HANDLE thread : threads) ::CloseHandle(thread);
}

void Win32Wmi::prefetch(std::span<const WmiQuery> queries) {
    try {
        std::lock_guard lock(shared_->mu);
        for (const WmiQuery& q : queries) {
            // Announced again before anyone asked for it: the query already queued will answer.
            bool repeated = false;
            for (const auto& pending : shared_->announced)
                if (pending->matches(q.className, q.properties)) repeated = true;
            if (repeated) continue;
            auto query = std::make_shared<Query>();
            query->className = std::string(q.className);
            query->properties.assign(q.properties.begin(), q.properties.end());
            shared_->announced.push_back(query);
            shared_->enqueue(std::move(query), shared_);
        }
    } catch (...) {
        // A hint only: the queries still run when asked for.
    }
}

std::vector<WmiInstance> Win32Wmi::instances(std::string_view className,
                                             std::span<const std::string_view> properties) {
    try {
        std::unique_lock lock(shared_->mu);
        std::shared_ptr<Query> query;
        auto& announced = shared_->announced;
        for (auto it = announced.begin(); it != announced.end(); ++it)
            if ((*it)->matches(className, properties)) {
                query = *it;
                announced.erase(it);
                break;
            }
        if (!query) {
            query = std::make_shared<Query>();
            query->className = std::string(className);
            query->properties.assign(properties.begin(), properties.end());
            shared_->enqueue(query, shared_);
        }
        auto limit = std::chrono::milliseconds(stalled_ ? 0 : kQueryTimeoutMs);
        if (!shared_->finished.wait_for(lock, limit, [&] { return query->done; })) {
            stalled_ = true;
            return {};
        }
        return query->result;
    } catch (...) {
        return {};  // nothing unwinds into the routine
    }
}

}  // namespace xl::win32
