/*
 * Creates COM objects from a ProgID and reads, calls and sets their members, turning Variants into
 * VARIANTs on the way in and back on the way out. get and call both end in invoke, which finds the
 * object, resolves the name, converts the arguments and converts the result; put takes the same
 * way in but yields only success or failure. An object in a result enters the id table through
 * keep, and an id among the arguments is looked up through find. mu_ guards that table and is not
 * held while a member is resolved or invoked. create, invoke and put each reset the thread's error
 * code first.
 */
#include "host/win32/automation.h"

#include <windows.h>

#include <oleauto.h>

#include <climits>
#include <vector>

#include "host/win32/text.h"
#include "host/win32/unique.h"
#include "host/win32/variants.h"

using Microsoft::WRL::ComPtr;

namespace xl::win32 {

namespace {

// Per calling thread: a worker's failure must not show as the user-interface thread's.
thread_local std::uint32_t t_lastError = 0;

// Records why the call failed; the call's own result is the failure value.
bool failed(HRESULT hr) {
    t_lastError = static_cast<std::uint32_t>(hr);
    return false;
}

// VARIANTs owned by this scope, cleared however it ends.
class VariantArgs {
  public:
    explicit VariantArgs(std::size_t n) : values_(n) {
        for (VARIANT& v : values_) ::VariantInit(&v);
    }
    ~VariantArgs() {
        // A list abandoned half way can still be cleared: entries not yet filled are VT_EMPTY, and
        // the filled ones give back their string or object reference.
        for (VARIANT& v : values_) ::VariantClear(&v);
    }
    // A copy would hold the same strings and object pointers, and both destructors would free
    // them.
    VariantArgs(const VariantArgs&) = delete;
    VariantArgs& operator=(const VariantArgs&) = delete;
    VARIANT* data() { return values_.data(); }
    VARIANT& operator[](std::size_t i) { return values_[i]; }
    std::size_t size() const { return values_.size(); }

  private:
    std::vector<VARIANT> values_;
};

HRESULT dispatchId(IDispatch* object, std::string_view name, DISPID& id) {
    std::wstring wide = widen(name);
    LPOLESTR names[] = {wide.data()};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

// An exception raised by the object: the code it reported, else the generic one.
std::uint32_t exceptionCode(EXCEPINFO& exception, HRESULT hr) {
    // The object may put off filling in the details until asked, so this has to run before any
    // field is read.
    if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
    // Invoke hands its texts over to the caller: only the codes are read, the texts go as this ends.
    const UniqueBstr source(exception.bstrSource), description(exception.bstrDescription),
        helpFile(exception.bstrHelpFile);
    if (hr != DISP_E_EXCEPTION) return static_cast<std::uint32_t>(hr);
    // With DISP_E_EXCEPTION, an scode of 0x80070005 is returned as it is; an scode of 0 with a
    // wCode of 1004 gives 1004; with both 0 the generic code remains.
    if (exception.scode != 0) return static_cast<std::uint32_t>(exception.scode);
    return exception.wCode != 0 ? exception.wCode : static_cast<std::uint32_t>(hr);
}

}  // namespace

ObjectId Win32Automation::keep(ComPtr<IDispatch> object) {
    // Ids start at 1, so 0 is free to mean that there was no object. The same object kept twice
    // gets two ids, each to be released by itself.
    if (!object) return 0;
    std::lock_guard lock(mu_);
    ObjectId id = next_++;
    objects_[id] = std::move(object);
    return id;
}

ComPtr<IDispatch> Win32Automation::find(ObjectId object) {
    std::lock_guard lock(mu_);
    auto it = objects_.find(object);
    // The copy carries its own reference: the object outlives the caller's use of it even if
    // another thread releases the id meanwhile.
    return it == objects_.end() ? nullptr : it->second;
}

std::uint32_t Win32Automation::lastError() const {
    return t_lastError;
}

std::optional<ObjectId> Win32Automation::create(std::string_view progId) {
    t_lastError = 0;
    CLSID clsid{};
    HRESULT hr = ::CLSIDFromProgID(widen(progId).c_str(), &clsid);
    if (FAILED(hr)) {
        failed(hr);
        return std::nullopt;
    }
    ComPtr<IDispatch> object;
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(object.GetAddressOf()));
    if (FAILED(hr) || !object) {
        // Success without a pointer is treated as a failure too, and needs a code of its own
        // because hr holds none.
        failed(FAILED(hr) ? hr : E_NOINTERFACE);
        return std::nullopt;
    }
    return keep(std::move(object));
}

Variant Win32Automation::invoke(ObjectId object, std::string_view name, WORD flags,
                                std::span<const Variant> args) {
    t_lastError = 0;
    ComPtr<IDispatch> target = find(object);
    if (!target) {
        failed(E_INVALIDARG);
        return Variant{};
    }
    DISPID id = 0;
    if (HRESULT hr = dispatchId(target.Get(), name, id); FAILED(hr)) {
        failed(hr);
        return Variant{};
    }
    // Invoke takes the arguments last to first.
    VariantArgs values(args.size());
    // With three arguments, args[0] goes to values[2] and args[2] to values[0]. One that cannot be
    // converted ends the call before the object sees any of it.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!fromVariant(args[i], values[args.size() - 1 - i], *this)) {
            failed(E_INVALIDARG);
            return Variant{};
        }
    DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    ScopedVariant result;
    EXCEPINFO exception{};
    HRESULT hr =
        target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.get(), &exception, nullptr);
    // Runs on success as well, where it only frees whatever texts were left in the structure.
    std::uint32_t code = exceptionCode(exception, hr);
    if (FAILED(hr)) {
        t_lastError = code;
        return Variant{};
    }
    return toVariant(*result);
}

Variant Win32Automation::get(ObjectId object, std::string_view name, std::span<const Variant> args) {
    // A property with arguments (Item(i)) and a method read alike, as late-bound callers do.
    return invoke(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args);
}

Variant Win32Automation::call(ObjectId object, std::string_view name, std::span<const Variant> args) {
    // The same two flags as in get, so the two behave alike; the object decides whether the name
    // is a method or a property.
    return invoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

bool Win32Automation::put(ObjectId object, std::string_view name, const Variant& value) {
    t_lastError = 0;
    ComPtr<IDispatch> target = find(object);
    if (!target) return failed(E_INVALIDARG);
    DISPID id = 0;
    if (HRESULT hr = dispatchId(target.Get(), name, id); FAILED(hr)) return failed(hr);
    ScopedVariant argument;
    if (!fromVariant(value, *argument.get(), *this)) return failed(E_INVALIDARG);
    // IDispatch expects the new value of a property as a named argument with this reserved
    // identifier; passed as a plain argument it would look like an index.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument.get(), &named, 1, 1};
    // An object goes by reference where the property takes one, else by value.
    WORD flags = (*argument).vt == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    EXCEPINFO exception{};
    HRESULT hr =
        target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, &exception, nullptr);
    std::uint32_t code = exceptionCode(exception, hr);
    // Any failure by reference leads to one try by value, and the code reported is then that of
    // the second try.
    if (FAILED(hr) && flags == DISPATCH_PROPERTYPUTREF) {
        // Blanked first: exceptionCode has already freed the texts these pointers named, and the
        // next call to it would free them again.
        exception = EXCEPINFO{};
        hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                            &exception, nullptr);
        code = exceptionCode(exception, hr);
    }
    if (FAILED(hr)) {
        t_lastError = code;
        return false;
    }
    return true;
}

void Win32Automation::release(ObjectId object) {
    // Declared ahead of the lock: locals are destroyed in reverse order, so mu_ is open again
    // before this reference goes.
    ComPtr<IDispatch> dropped;
    std::lock_guard lock(mu_);
    auto it = objects_.find(object);
    if (it == objects_.end()) return;
    dropped = std::move(it->second);  // released after the lock, in case the object calls back
    objects_.erase(it);
}

void Win32Automation::releaseAll() {
    // Outlives the lock as in release. next_ keeps counting, so an id from before finds nothing
    // rather than a newer object.
    std::map<ObjectId, ComPtr<IDispatch>> dropped;
    std::lock_guard lock(mu_);
    dropped.swap(objects_);
}

Variant Win32Automation::toVariant(const VARIANT& value) {
    if (value.vt & VT_BYREF) {
        // A value passed by reference points into storage owned elsewhere; it is copied out first,
        // and the copy is then converted like any other.
        ScopedVariant direct;
        if (FAILED(::VariantCopyInd(direct.get(), const_cast<VARIANT*>(&value)))) return Variant{};
        return toVariant(*direct);
    }
    if (std::optional<Variant> plain = plainValue(value)) return *plain;
    switch (value.vt) {
        case VT_DISPATCH: {
            // The ComPtr takes a reference of its own, so the caller may clear the VARIANT
            // afterwards.
            ObjectId id = keep(ComPtr<IDispatch>(value.pdispVal));
            return id == 0 ? Variant::empty() : Variant::ofObject(id);
        }
        case VT_UNKNOWN: {
            ComPtr<IDispatch> object;
            if (value.punkVal == nullptr ||
                FAILED(value.punkVal->QueryInterface(IID_IDispatch,
                                                     reinterpret_cast<void**>(object.GetAddressOf()))))
                return Variant::empty();
            return Variant::ofObject(keep(std::move(object)));
        }
        case VT_ERROR:
            // DISP_E_PARAMNOTFOUND is how automation marks an omitted optional argument;
            // fromVariant writes the same pair for Missing.
            return value.scode == DISP_E_PARAMNOTFOUND ? Variant::missing() : Variant::empty();
        default:
            break;
    }
    // Currency, decimal (sizes from the update agent), dates: as numbers.
    ScopedVariant number;
    if (SUCCEEDED(::VariantChangeType(number.get(), const_cast<VARIANT*>(&value), 0, VT_R8)))
        return Variant::ofDouble((*number).dblVal);
    // Text comes second, so a value that converts both ways arrives as a number.
    ScopedVariant text;
    if (SUCCEEDED(::VariantChangeType(text.get(), const_cast<VARIANT*>(&value), 0, VT_BSTR)) &&
        (*text).bstrVal != nullptr)
        return Variant::ofText(bstrText((*text).bstrVal));
    return Variant::empty();
}

// Sets `out` without clearing what it held, hence the need for a fresh one. On false `out` is
// untouched, so the caller can clear it as usual.
bool fromVariant(const Variant& value, VARIANT& out, Win32Automation& automation) {
    switch (value.kind) {
        case Variant::Kind::Empty:
            out.vt = VT_EMPTY;
            return true;
        case Variant::Kind::Null:
            out.vt = VT_NULL;
            return true;
        case Variant::Kind::Missing:
            out.vt = VT_ERROR;
            out.scode = DISP_E_PARAMNOTFOUND;
            return true;
        case Variant::Kind::Bool:
            out.vt = VT_BOOL;
            out.boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
            return true;
        case Variant::Kind::Int:
            // Older automation servers know 32-bit integers only; wider values go as doubles.
            if (value.integer >= INT32_MIN && value.integer <= INT32_MAX) {
                out.vt = VT_I4;
                out.lVal = static_cast<LONG>(value.integer);
            } else {
                // 2147483647 still goes as VT_I4, 2147483648 as the double 2147483648.0. Doubles
                // hold whole numbers exactly up to 2^53; beyond that the value may be rounded.
                out.vt = VT_R8;
                out.dblVal = static_cast<double>(value.integer);
            }
            return true;
        case Variant::Kind::Double:
            out.vt = VT_R8;
            out.dblVal = value.number;
            return true;
        case Variant::Kind::Text: {
            UniqueBstr text = makeBstr(widen(value.text));
            if (!text) return false;
            out.vt = VT_BSTR;
            out.bstrVal = text.release();  // the VARIANT holds it
            return true;
        }
        case Variant::Kind::Object: {
            Microsoft::WRL::ComPtr<IDispatch> object = automation.find(value.object);
            if (!object) return false;
            out.vt = VT_DISPATCH;
            out.pdispVal = object.Detach();  // the VARIANT holds the reference
            return true;
        }
    }
    return false;
}

}  // namespace xl::win32
