// The generic automation node: an object or array of the scenario, answering late-bound calls.
// agent.h first: it brings windows.h, which oleauto.h needs.
#include "agent.h"

#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "host/win32/unique.h"

namespace fakeagent {

// Counts Node and Native objects together; atomic, because references may be dropped on different
// threads.
std::atomic<long> g_live{0};

namespace {

// Names get one DISPID each for the life of the process, whatever object asks; compared without ASCII case.
std::mutex g_namesMu;
// Grows only. Entries are not removed or reordered, because a caller may keep a DISPID and use it
// much later.
std::vector<std::string> g_names;  // DISPID - 1 -> name in lower case

}  // namespace

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The lock covers both search and append, so two threads cannot enter one name twice. If "Title"
// was the first name asked, it has 1, and "TITLE" later gets 1 as well.
DISPID dispidOf(const std::string& name) {
    std::lock_guard lock(g_namesMu);
    std::string l = lower(name);
    for (std::size_t i = 0; i < g_names.size(); ++i)
        if (g_names[i] == l) return static_cast<DISPID>(i + 1);
    g_names.push_back(l);
    return static_cast<DISPID>(g_names.size());
}

std::string nameOf(DISPID id) {
    std::lock_guard lock(g_namesMu);
    // Zero, the predefined negative DISPIDs and numbers not yet given out yield an empty name,
    // which Invoke turns into "member not found".
    if (id < 1 || static_cast<std::size_t>(id) > g_names.size()) return {};
    // A copy, since a later push_back may move the strings while the caller still uses the name.
    return g_names[static_cast<std::size_t>(id - 1)];
}

namespace {

// For the log only. It converts into a separate VARIANT, so the argument itself is unchanged, and
// under the invariant locale, so a number reads the same on every machine. What has no text form
// gives an empty text.
std::string argumentText(const VARIANT& v) {
    VARIANT t;
    VariantInit(&t);
    std::string out;
    if (SUCCEEDED(VariantChangeTypeEx(&t, const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_BSTR)))
        out = narrow(std::wstring_view(t.bstrVal, SysStringLen(t.bstrVal)));
    VariantClear(&t);
    return out;
}

HRESULT parseCode(const Json& code) {
    // Goes through long long because a code written as a positive number, such as 2149859372 for
    // 0x8024402C, exceeds a signed 32-bit integer.
    if (code.kind == Json::Kind::Number) return static_cast<HRESULT>(static_cast<long long>(code.number));
    return static_cast<HRESULT>(std::strtoul(code.text.c_str(), nullptr, 0));
}

// A view of one value in the scenario tree. Nodes for nested values are made when a member is
// read, so reading the same member twice gives two separate objects, each with its own count.
class Node final : public IDispatch {
  public:
    // value must lie inside document, whose shared ownership is what keeps the pointer valid.
    Node(JsonPtr document, const Json* value) : document_(std::move(document)), value_(value) { ++g_live; }

    // IUnknown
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
            // Copied before delete, since nothing of the object may be touched afterwards.
            long live = --g_live;
            delete this;
            log("live " + std::to_string(live));
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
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
        // Comes before the check, so names the scenario lacks are logged too.
        log("name " + name);
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (!has(name)) return DISP_E_UNKNOWNNAME;
        ids[0] = dispidOf(name);
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;  // named arguments: none known
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override {
        std::string name = nameOf(id);
        // The id may have been given out for another object, so whether this one has the name is
        // checked again.
        if (name.empty() || !has(name)) return DISP_E_MEMBERNOTFOUND;
        // Scenario data is read-only: a call that is purely a property put finds no member.
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
        std::vector<VARIANT*> args;  // in the caller's order (DISPPARAMS holds them last first)
        if (params)
            for (UINT i = params->cArgs; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
        // The line is written before the answer is worked out, so failing calls appear as well;
        // reading the first element gives "invoke item(0)".
        std::string line = "invoke " + name + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i) line += ',';
            line += argumentText(*args[i]);
        }
        log(line + ")");

        const Json* member = nullptr;
        VARIANT value;
        VariantInit(&value);
        // Data comes first: a scenario that names "CopyToCache" itself, say with an "$error",
        // replaces the coded behaviour. Only a name missing from the data goes to callNative.
        if (value_->kind == Json::Kind::Object && value_->member(name) == nullptr) {
            // callNative needs somewhere to write, so a caller without a result gets this one, and
            // clearing it releases what was written.
            VARIANT ignored;
            VariantInit(&ignored);
            HRESULT hr = callNative(document_, *value_, name, args, result ? result : &ignored, exception);
            VariantClear(&ignored);
            return hr;
        }
        if (value_->kind == Json::Kind::Array) {
            // The comparison can be exact because nameOf returns lower case.
            if (name == "count") {
                value.vt = VT_I4;
                value.lVal = static_cast<LONG>(value_->items.size());
                return give(value, result);
            }
            // "item"
            if (args.empty()) return DISP_E_BADPARAMCOUNT;
            VARIANT index;
            VariantInit(&index);
            // Converts rather than demands a VT_I4, so an index passed as another numeric type or
            // as text works too.
            if (FAILED(VariantChangeType(&index, args[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
            if (index.lVal < 0 || static_cast<std::size_t>(index.lVal) >= value_->items.size())
                return raise(exception, E_INVALIDARG);
            member = value_->items[static_cast<std::size_t>(index.lVal)].get();
        } else {
            member = value_->member(name);
        }
        // member is not null here: has() accepted the name, and names without data have already
        // returned above.
        return answer(*member, result, exception);
    }

  private:
    bool has(const std::string& name) const {
        if (value_->kind == Json::Kind::Array) {
            std::string l = lower(name);
            return l == "count" || l == "item";
        }
        // Comparing addresses tells the session from other objects: only the root's value is the
        // document itself.
        return value_->kind == Json::Kind::Object &&
               (value_->member(name) != nullptr ||
                nativeMember(*value_, value_ == document_.get(), lower(name)));
    }

    // Moves the value bit by bit, without a copy, so it has one owner before and after. If no
    // result is wanted, the value is cleared, which frees its string or the Node just made for it.
    static HRESULT give(VARIANT& value, VARIANT* result) {
        if (result) {
            *result = value;  // the caller owns it now
        } else {
            VariantClear(&value);
        }
        return S_OK;
    }

    // A failing agent call as a late-bound caller sees it: an exception carrying the agent's code.
    static HRESULT raise(EXCEPINFO* exception, HRESULT code) {
        if (exception) {
            ZeroMemory(exception, sizeof *exception);
            exception->scode = code;
            exception->bstrSource =
                xl::win32::makeBstr(L"Xiuling test update agent").release();  // the caller's
        }
        return DISP_E_EXCEPTION;
    }

    HRESULT answer(const Json& member, VARIANT* result, EXCEPINFO* exception) {
        VARIANT value;
        VariantInit(&value);
        switch (member.kind) {
            case Json::Kind::Null:
                value.vt = VT_NULL;
                break;
            case Json::Kind::Bool:
                value.vt = VT_BOOL;
                value.boolVal = member.boolean ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            case Json::Kind::Number:
                // The range is tested as a double before the cast, which would be undefined
                // outside it. So 3 becomes VT_I4, while 3000000000 and 3.0 become VT_R8.
                if (member.integral && member.number >= -2147483648.0 && member.number <= 2147483647.0) {
                    value.vt = VT_I4;
                    value.lVal = static_cast<LONG>(member.number);
                } else {
                    value.vt = VT_R8;
                    value.dblVal = member.number;
                }
                break;
            case Json::Kind::Text:
                value.vt = VT_BSTR;
                value.bstrVal = xl::win32::makeBstr(widen(member.text)).release();
                break;
            case Json::Kind::Object:
                // Objects with "$error" or "$decimal" describe an outcome or a value, so they are
                // looked for before the object is handed out as a Node.
                if (const Json* code = member.member("$error")) return raise(exception, parseCode(*code));
                if (const Json* decimal = member.member("$decimal")) {
                    std::wstring digits = widen(decimal->text);
                    // Under the invariant locale the point is the decimal separator whatever the
                    // user's settings. A number without quotes works too, as its text is kept as
                    // written.
                    if (FAILED(VarDecFromStr(digits.data(), LOCALE_INVARIANT, 0, &value.decVal)))
                        return raise(exception, DISP_E_TYPEMISMATCH);
                    value.vt = VT_DECIMAL;  // set after: decVal shares its first bytes with vt
                    break;
                }
                [[fallthrough]];
            case Json::Kind::Array:
                value.vt = VT_DISPATCH;
                // The Node starts with one reference, which passes to the caller with the value;
                // sharing document_ lets it outlive its parent.
                value.pdispVal = new Node(document_, &member);
                break;
        }
        return give(value, result);
    }

    JsonPtr document_;  // keeps value_ alive
    const Json* value_;
    std::atomic<long> refs_{1};
};

// Worked out afresh on each call, for log lines too, so a changed variable or registry value takes
// effect at once.
std::wstring scenarioPath() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"XL_FAKE_UPDATE_AGENT", buf, MAX_PATH * 2);
    // Zero means unset or empty, and a count that reaches the buffer size means the path did not
    // fit; both go on to the registry.
    if (n > 0 && n < MAX_PATH * 2) return std::wstring(buf, n);
    // RegGetValueW counts in bytes, unlike the calls around it, which count in characters.
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\XiulingTests\\FakeUpdateAgent", L"Scenario",
                     RRF_RT_REG_SZ, nullptr, buf, &size) == ERROR_SUCCESS &&
        buf[0] != 0)
        return buf;
    n = GetModuleFileNameW(g_module, buf, MAX_PATH * 2);
    std::wstring path(buf, n);
    // Keeps the last backslash, so the DLL's name is exchanged for the file name.
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"scenario.json";
}

// Appends to out and reads in binary mode, so the parser's byte offsets match the file.
bool readFile(const std::wstring& path, std::string& out) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr) return false;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, got);
    std::fclose(f);
    return true;
}

}  // namespace

long liveObjects() {
    return g_live;
}

void log(const std::string& line) {
    // Keeps lines from different threads apart.
    static std::mutex mu;
    std::lock_guard lock(mu);
    // Opened and closed for each line, so each one is in the file when log returns and a test can
    // read it while the process runs.
    FILE* f = _wfopen((scenarioPath() + L".log").c_str(), L"ab");
    // A log that cannot be opened is passed over, so logging does not change the outcome of a
    // call.
    if (f == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

// Sets why only on failure. A file that cannot be opened gives the file-not-found code, and text
// that does not parse or whose root is no object gives E_FAIL; both leave an "error" line in the
// log.
JsonPtr loadScenario(HRESULT& why) {
    std::string text, error;
    if (!readFile(scenarioPath(), text)) {
        log("error no scenario file");
        why = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    JsonPtr document = parseJson(text, error);
    if (!document || document->kind != Json::Kind::Object) {
        log("error scenario: " + (document ? std::string("the root is no object") : error));
        why = E_FAIL;
        return nullptr;
    }
    return document;
}

HRESULT createSession(REFIID riid, void** out) {
    *out = nullptr;
    log("create");
    HRESULT why = S_OK;
    JsonPtr document = loadScenario(why);
    if (!document) return why;
    if (const Json* code = document->member("$error")) return parseCode(*code);
    // Passing the document's own pointer as the value is what makes this Node the root, and so the
    // session with the two Create members.
    Node* session = new Node(document, document.get());
    HRESULT hr = session->QueryInterface(riid, out);
    // Drops the reference from new. The caller's comes from QueryInterface, and if that failed,
    // the session is destroyed here.
    session->Release();
    return hr;
}

}  // namespace fakeagent
