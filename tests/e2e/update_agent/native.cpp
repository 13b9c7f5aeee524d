// The agent's objects that are more than a scenario's data: the string and update collections a caller makes
// ("Microsoft.Update.StringColl", "Microsoft.Update.UpdateColl"), the downloader and installer a session
// makes, "Microsoft.Update.SystemInfo", and an update's CopyToCache, which accepts a file only when its
// SHA-256 is the digest of one of the update's download contents ("$sha256" in the scenario), as the real
// agent checks a file against the digests of the update's signed metadata. agent.h first: it brings
// windows.h, which the others need.
#include "agent.h"

#include <bcrypt.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "host/win32/unique.h"

namespace fakeagent {

namespace {

constexpr HRESULT kIncorrectFileHash = static_cast<HRESULT>(0x80246002);  // WU_E_DM_INCORRECTFILEHASH

// Invoke has to return DISP_E_EXCEPTION for the caller to look into EXCEPINFO, where scode carries
// the real code. Zeroing first leaves the string pointers null, so the caller has nothing to free
// there. Without an EXCEPINFO the code is not passed on.
HRESULT raise(EXCEPINFO* exception, HRESULT code) {
    if (exception) {
        ZeroMemory(exception, sizeof *exception);
        exception->scode = code;
    }
    return DISP_E_EXCEPTION;
}

// A late-bound object whose members are functions: fn(flags, arguments in the caller's order, result).
class Native final : public IDispatch {
  public:
    using Member = std::function<HRESULT(WORD, std::vector<VARIANT*>&, VARIANT*, EXCEPINFO*)>;
    // The object starts with one reference, which belongs to whoever called new. g_live goes up
    // here and comes down in Release.
    Native() { ++g_live; }
    ~Native() {
        // Runs before the fields are destroyed, so what the member functions captured still
        // exists.
        for (auto& f : atEnd_) f();
    }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    // Runs when the object goes.
    Native& atEnd(std::function<void()> f) {
        atEnd_.push_back(std::move(f));
        return *this;
    }
    Native& on(const std::string& name, Member member) {
        // Keys are in lower case because Invoke looks them up with nameOf, which returns lower
        // case. Adding a name again replaces its function.
        members_[lower(name)] = std::move(member);
        return *this;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        long left = --refs_;
        if (left == 0) {
            // Both counts are copied to locals because the object is gone after delete. The line
            // is written last, after those of objects that die together with this one.
            long live = --g_live;
            delete this;
            log("live " + std::to_string(live));
        }
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // No type information is offered, so a caller has to go through GetIDsOfNames.
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
        std::string name = narrow(names[0]);
        // Logged before the check, so the log also shows names that were asked for in vain.
        log("name " + name);
        // names[0] is the member and the others are named arguments, which are not supported. They
        // stay DISPID_UNKNOWN, and asking for them makes the whole call fail even though ids[0] is
        // filled in.
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (!members_.count(lower(name))) return DISP_E_UNKNOWNNAME;
        ids[0] = dispidOf(name);
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override {
        // DISPIDs are shared by the whole process, so an id may come from another object; the
        // lookup by name decides whether this object has the member.
        auto it = members_.find(nameOf(id));
        if (it == members_.end()) return DISP_E_MEMBERNOTFOUND;
        // rgvarg holds the arguments last first, so counting down from cArgs gives the caller's
        // order. The pointers lead into the caller's array and are good only during the call.
        std::vector<VARIANT*> args;
        if (params)
            for (UINT i = params->cArgs; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
        log("invoke " + it->first + "(" + std::to_string(args.size()) + ")");
        // Member functions write their result without a null check, so a caller that wants none
        // gets this VARIANT. Clearing it releases a string or object put there; when the caller
        // gave a result, it stays empty and clearing does nothing.
        VARIANT ignored;
        VariantInit(&ignored);
        HRESULT hr = it->second(flags, args, result ? result : &ignored, exception);
        VariantClear(&ignored);
        return hr;
    }

  private:
    std::map<std::string, Member> members_;
    std::vector<std::function<void()>> atEnd_;
    std::atomic<long> refs_{1};
};

// Overwrites the result without clearing it, as do the other functions that give one, so it must
// not hold anything that needs releasing.
HRESULT giveInt(VARIANT* result, long n) {
    result->vt = VT_I4;
    result->lVal = n;
    return S_OK;
}

// Passes on the reference from new without an AddRef; the object must not be used through this
// pointer afterwards unless another reference is held.
HRESULT giveObject(VARIANT* result, Native* object) {
    result->vt = VT_DISPATCH;
    result->pdispVal = object;  // the caller's reference
    return S_OK;
}

// A property of another automation object, read late-bound.
HRESULT getProperty(IDispatch* object, const wchar_t* name, VARIANT* out, VARIANT* arg = nullptr) {
    // makeJob passes null for an element that is no object, and expects a failure rather than a
    // crash.
    if (object == nullptr) return E_POINTER;
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // At most one argument is supported, so there is no order to reverse.
    DISPPARAMS params{arg, nullptr, arg ? 1u : 0u, 0};
    // Both flags are sent because a late-bound reader cannot tell a property from a method without
    // arguments; Node accepts either.
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &params,
                          out, nullptr, nullptr);
}

// The elements of a collection handed over as an argument; false when it is none.
bool elements(const VARIANT* collection, std::vector<VARIANT>& out) {
    // Works through Count and Item alone, so a scenario array and a collection made by
    // makeCollection are read alike. The VARIANTs added to out belong to the caller, who must
    // clear each one.
    if (collection == nullptr || collection->vt != VT_DISPATCH || collection->pdispVal == nullptr)
        return false;
    VARIANT count;
    VariantInit(&count);
    // Count may arrive as another numeric type and is converted in place before it bounds the
    // loop.
    if (FAILED(getProperty(collection->pdispVal, L"Count", &count)) ||
        FAILED(VariantChangeType(&count, &count, 0, VT_I4)))
        return false;
    for (long i = 0; i < count.lVal; ++i) {
        VARIANT index, item;
        index.vt = VT_I4;
        index.lVal = i;
        VariantInit(&item);
        if (FAILED(getProperty(collection->pdispVal, L"Item", &item, &index))) return false;
        out.push_back(item);
    }
    return true;
}

// Converts v itself to a BSTR, so the caller's value changes type and still has to be cleared by
// the caller. A value with no text form gives an empty text.
std::string textOf(VARIANT& v) {
    if (FAILED(VariantChangeType(&v, &v, 0, VT_BSTR)) || v.bstrVal == nullptr) return {};
    return narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

// The SHA-256 of a file in lower-case hexadecimal; false (with the error) when it cannot be read.
bool sha256(const std::wstring& path, std::string& hex, HRESULT& error) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read at once, before another call can replace the thread's last error.
        error = HRESULT_FROM_WIN32(GetLastError());
        return false;
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The && stops at the first failure, so a handle that was not opened stays null and the
    // cleanup below skips it. Zero is the success status here.
    bool ok = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
              BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    // The file is hashed in pieces of 64 KiB, so its size does not matter; an empty file gives the
    // digest of no bytes.
    unsigned char buffer[65536];
    DWORD got = 0;
    while (ok && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        ok = BCryptHashData(hash, buffer, got, 0) == 0;
    unsigned char digest[32];
    // Must come before the hash is destroyed. 32 bytes is the length of a SHA-256 digest.
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    CloseHandle(file);
    // Tested only after the handles are closed, so success and failure share one cleanup.
    if (!ok) {
        error = E_FAIL;
        return false;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    hex.clear();
    // High half first: the byte 0xA7 becomes "a7".
    for (unsigned char b : digest) hex.append({kHex[b >> 4], kHex[b & 15]});
    return true;
}

Native* makeCollection() {
    auto* c = new Native;
    // Each function below holds its own share of the list, so it lives as long as the object. None
    // of them captures the object itself, which would tie it to its own members.
    auto items = std::make_shared<std::vector<VARIANT>>();
    c->on("Add", [items](WORD, std::vector<VARIANT*>& a, VARIANT* r, EXCEPINFO* e) {
        if (a.size() != 1) return raise(e, E_INVALIDARG);
        VARIANT copy;
        VariantInit(&copy);
        // Follows a by-reference argument to its value, so the collection owns a copy and does not
        // point into the caller's variables.
        if (FAILED(VariantCopyInd(&copy, a[0]))) return raise(e, E_INVALIDARG);
        items->push_back(copy);
        // The answer is the index of the new element, 0 for the first.
        return giveInt(r, static_cast<long>(items->size() - 1));
    });
    c->on("Count", [items](WORD, std::vector<VARIANT*>&, VARIANT* r, EXCEPINFO*) {
        return giveInt(r, static_cast<long>(items->size()));
    });
    c->on("Item", [items](WORD, std::vector<VARIANT*>& a, VARIANT* r, EXCEPINFO* e) {
        VARIANT index;
        VariantInit(&index);
        // The index is converted, so the text "1" works like the number 1. With two elements, 0
        // and 1 are valid; -1 and 2 fail.
        if (a.size() != 1 || FAILED(VariantChangeType(&index, a[0], 0, VT_I4)) || index.lVal < 0 ||
            static_cast<std::size_t>(index.lVal) >= items->size())
            return raise(e, E_INVALIDARG);
        // The caller gets its own copy, with its own string or reference, and clears it
        // independently of the collection.
        return VariantCopy(r, &(*items)[static_cast<std::size_t>(index.lVal)]);
    });
    // A VARIANT has no destructor, so without this the strings and references in the list would
    // outlive it.
    c->atEnd([items] {
        for (VARIANT& v : *items) VariantClear(&v);
    });
    return c;
}

// A scenario member as a number, or the fallback.
long number(const Json* owner, const char* name, long fallback) {
    // The owner may be null, as when the scenario has no "$install"; each value then takes its
    // fallback.
    const Json* m = owner ? owner->member(name) : nullptr;
    if (m == nullptr) return fallback;
    // Base 0 reads the prefix: "0x10" is 16 and "16" is 16 as well.
    if (m->kind == Json::Kind::Text) return static_cast<long>(std::strtoul(m->text.c_str(), nullptr, 0));
    if (m->kind == Json::Kind::Bool) return m->boolean ? 1 : 0;
    // An HRESULT may be written as its unsigned value: it keeps its 32 bits.
    return static_cast<long>(static_cast<std::uint32_t>(static_cast<long long>(m->number)));
}

// A downloader or an installer: "Updates" is put, then "Download" or "Install" answers from the scenario's
// "$download" or "$install" ({"ResultCode": 2, "HResult": 0, "RebootRequired": false} when it has none).
Native* makeJob(JsonPtr root, bool install) {
    auto* job = new Native;
    auto updates = std::make_shared<VARIANT>();
    VariantInit(updates.get());
    job->on("Updates", [updates](WORD flags, std::vector<VARIANT*>& a, VARIANT* r, EXCEPINFO* e) {
        // Both put forms are taken, since an object can be assigned by value or by reference.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (a.size() != 1) return raise(e, E_INVALIDARG);
            // Lets go of the collection put earlier, so the job holds one at a time.
            VariantClear(updates.get());
            return VariantCopyInd(updates.get(), a[0]);
        }
        return VariantCopy(r, updates.get());
    });
    const char* verb = install ? "Install" : "Download";
    // Holding root keeps the scenario alive and fixed: the job answers from the scenario its
    // session was created with, even if the file has changed since.
    job->on(verb, [root, updates, install](WORD, std::vector<VARIANT*>&, VARIANT* r, EXCEPINFO* e) {
        std::vector<VARIANT> chosen;
        // Nothing put, a value that is no collection and an empty collection all end in the same
        // code.
        if (!elements(updates.get(), chosen) || chosen.empty())
            return raise(e, 0x80240024);  // WU_E_NO_UPDATE
        for (VARIANT& u : chosen) {
            VARIANT title;
            VariantInit(&title);
            // The title serves the log only. If it cannot be read, title stays empty and the line
            // carries the verb alone.
            getProperty(u.vt == VT_DISPATCH ? u.pdispVal : nullptr, L"Title", &title);
            log(std::string(install ? "install " : "download ") + textOf(title));
            VariantClear(&title);
            // elements() handed over ownership, so each element is released here once it is
            // logged.
            VariantClear(&u);
        }
        const Json* answer = root->member(install ? "$install" : "$download");
        auto* result = new Native;
        // Read into plain values that the functions below capture by copy, so the result object
        // needs neither the job nor the scenario to stay alive.
        const long code = number(answer, "ResultCode", 2), hr = number(answer, "HResult", 0);
        const bool reboot = number(answer, "RebootRequired", 0) != 0;
        result->on("ResultCode",
                   [code](WORD, std::vector<VARIANT*>&, VARIANT* v, EXCEPINFO*) { return giveInt(v, code); });
        result->on("HResult",
                   [hr](WORD, std::vector<VARIANT*>&, VARIANT* v, EXCEPINFO*) { return giveInt(v, hr); });
        result->on("RebootRequired", [reboot](WORD, std::vector<VARIANT*>&, VARIANT* v, EXCEPINFO*) {
            v->vt = VT_BOOL;
            v->boolVal = reboot ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
        return giveObject(r, result);
    });
    // Releases the collection that was put; otherwise its reference would be lost and the live
    // count would not come down.
    job->atEnd([updates] { VariantClear(updates.get()); });
    return job;
}

}  // namespace

// Expects the name in lower case. Only the root is a session, and a "DownloadContents" member is
// what marks an object as an update.
bool nativeMember(const Json& object, bool root, const std::string& name) {
    if (root) return name == "createupdatedownloader" || name == "createupdateinstaller";
    return name == "copytocache" && object.member("DownloadContents") != nullptr;
}

HRESULT callNative(const JsonPtr& document, const Json& object, const std::string& name,
                   std::vector<VARIANT*>& args, VARIANT* result, EXCEPINFO* exception) {
    // These two names come only from the root, because nativeMember accepts them nowhere else.
    if (name == "createupdatedownloader" || name == "createupdateinstaller")
        return giveObject(result, makeJob(document, name == "createupdateinstaller"));

    // CopyToCache: every file must be one of this update's, by its digest.
    const Json* title = object.member("Title");
    const std::string who = title ? title->text : "?";
    std::vector<VARIANT> files;
    if (args.size() != 1 || !elements(args[0], files) || files.empty()) {
        log("copytocache " + who + " refused: no files");
        return raise(exception, E_INVALIDARG);
    }
    // A refusal does not stop the loop: each file is checked and gets its log line, and the error
    // of the first refused file becomes the answer.
    HRESULT verdict = S_OK;
    for (VARIANT& f : files) {
        const std::string path = textOf(f);
        VariantClear(&f);
        std::string digest;
        HRESULT error = S_OK;
        bool known = false;
        if (sha256(widen(path), digest, error)) {
            // The member is there because nativeMember required it; a caller must have asked that
            // function before coming here.
            for (const JsonPtr& content : object.member("DownloadContents")->items) {
                const Json* expected = content->member("$sha256");
                // One match among the contents is enough, in whatever order they stand. A content
                // without "$sha256" matches nothing, and the expected digest may be written in
                // either case.
                known = known || (expected && lower(expected->text) == digest);
            }
            // A file that could not be read keeps its own error; this code is for one that was
            // read but is not the update's.
            if (!known) error = kIncorrectFileHash;
        }
        log("copytocache " + who + " " + path + (known ? " accepted" : " refused"));
        if (!known && verdict == S_OK) verdict = error;
    }
    return verdict == S_OK ? S_OK : raise(exception, verdict);
}

HRESULT createNative(NativeClass which, REFIID riid, void** out) {
    *out = nullptr;
    Native* object = nullptr;
    if (which == NativeClass::SystemInfo) {
        HRESULT why = S_OK;
        JsonPtr scenario = loadScenario(why);
        // Taken once at creation, so the object keeps its answer and a changed scenario shows only
        // in a new one. A scenario that cannot be loaded counts as no reboot pending.
        const bool pending = scenario && number(scenario.get(), "$rebootRequired", 0) != 0;
        object = new Native;
        object->on("RebootRequired", [pending](WORD, std::vector<VARIANT*>&, VARIANT* v, EXCEPINFO*) {
            v->vt = VT_BOOL;
            v->boolVal = pending ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    } else {
        object = makeCollection();
    }
    // QueryInterface adds the caller's reference and Release drops the one from new. If the
    // interface is refused, that Release destroys the object, so both outcomes need the same two
    // lines.
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

}  // namespace fakeagent
