#include "host/win32/wmi_query.h"

#include <oleauto.h>

#include <cstdint>
#include <optional>

#include "host/win32/text.h"
#include "host/win32/unique.h"
#include "host/win32/variants.h"

namespace xl::win32 {

using Microsoft::WRL::ComPtr;

namespace {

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

long msUntil(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<long>(left.count()) : 0;
}

// nullopt when the query fails (on Windows a property the class lacks makes the whole query invalid); an
// empty list when the class has no instance or the query does not end in time.
std::optional<std::vector<WmiInstance>> select(IWbemServices* services, const std::string& className,
                                               const std::vector<std::string>& properties,
                                               std::chrono::steady_clock::time_point deadline) {
    std::string query = "SELECT ";
    for (std::size_t i = 0; i < properties.size(); ++i) query += (i ? "," : "") + properties[i];
    if (properties.empty()) query += "*";
    query += " FROM " + className;

    UniqueBstr language = makeBstr(L"WQL");
    UniqueBstr text = makeBstr(widen(query));
    if (!language || !text) return std::nullopt;
    ComPtr<IEnumWbemClassObject> found;
    if (FAILED(services->ExecQuery(language.get(), text.get(),
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   found.GetAddressOf())))
        return std::nullopt;
    setBlanket(found.Get());

    std::vector<WmiInstance> out;
    for (;;) {
        long left = msUntil(deadline);
        if (left == 0) return std::vector<WmiInstance>{};
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        HRESULT hr = found->Next(left, 1, object.GetAddressOf(), &returned);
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
    UniqueBstr name = makeBstr(widen(className));
    ComPtr<IWbemClassObject> definition;
    if (!name ||
        FAILED(services->GetObject(name.get(), WBEM_FLAG_RETURN_WBEM_COMPLETE, nullptr,
                                   definition.GetAddressOf(), nullptr)) ||
        !definition)
        return has;
    for (std::size_t i = 0; i < properties.size(); ++i)
        has[i] = property(definition.Get(), properties[i]).kind != Variant::Kind::Missing;
    return has;
}

}  // namespace

ComPtr<IWbemServices> connectCimv2() {
    ComPtr<IWbemLocator> locator;
    if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(locator.GetAddressOf()))))
        return nullptr;
    UniqueBstr path = makeBstr(L"ROOT\\CIMV2");
    ComPtr<IWbemServices> services;
    // Bounded: without the flag a connection to a stalled service may wait indefinitely.
    if (!path ||
        FAILED(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT,
                                      nullptr, nullptr, services.GetAddressOf())))
        return nullptr;
    setBlanket(services.Get());
    return services;
}

std::vector<WmiInstance> queryInstances(IWbemServices* services, const std::string& className,
                                        const std::vector<std::string>& properties,
                                        std::chrono::steady_clock::time_point deadline) {
    if (auto all = select(services, className, properties, deadline)) return *all;

    // A property the class lacks (Windows versions and Wine differ): ask again for the ones it has, and
    // report the others as missing.
    std::vector<bool> has = present(services, className, properties);
    std::vector<std::string> asked;
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (has[i]) asked.push_back(properties[i]);
    if (asked.size() == properties.size()) return {};  // the query failed for another reason
    auto some = select(services, className, asked, deadline);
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

}  // namespace xl::win32
