// Late-bound automation: objects created by programmatic identifier and used by member name through IDispatch
// (GetIDsOfNames, then Invoke). An object crosses the host boundary as an ObjectId; the host keeps the COM
// pointer until it is released. Every failure yields an empty value.
#pragma once

#include <oaidl.h>
#include <wrl/client.h>

#include <map>
#include <mutex>

#include "app/host.h"

namespace xl::win32 {

class Win32Automation final : public Automation {
  public:
    std::optional<ObjectId> create(std::string_view progId) override;
    Variant get(ObjectId object, std::string_view name, std::span<const Variant> args) override;
    bool put(ObjectId object, std::string_view name, const Variant& value) override;
    Variant call(ObjectId object, std::string_view name, std::span<const Variant> args) override;
    void release(ObjectId object) override;
    std::uint32_t lastError() const override;

    // Drops every object still held; runs while COM is still initialised, before the process ends.
    void releaseAll();

    // VARIANT <-> Variant. An object result is kept and handed out under a new ObjectId.
    Variant toVariant(const VARIANT& value);
    ObjectId keep(Microsoft::WRL::ComPtr<IDispatch> object);
    Microsoft::WRL::ComPtr<IDispatch> find(ObjectId object);  // null when unknown

  private:
    Variant invoke(ObjectId object, std::string_view name, WORD flags, std::span<const Variant> args);

    std::mutex mu_;
    std::map<ObjectId, Microsoft::WRL::ComPtr<IDispatch>> objects_;
    ObjectId next_ = 1;
};

// Fills `out` (initialised by the caller) from a Variant; an object is looked up in `automation`.
bool fromVariant(const Variant& value, VARIANT& out, Win32Automation& automation);

}  // namespace xl::win32
