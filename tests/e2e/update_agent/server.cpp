// The in-process server around the node: DLL entry points, class factory, self-registration.
#include <atomic>

#include "agent.h"

namespace fakeagent {

// DllMain stores the handle here on process attach, and DllRegisterServer needs it to look up the
// DLL's own path.
HMODULE g_module = nullptr;

namespace {

// Raised and lowered by LockServer and read by DllCanUnloadNow. It is atomic because the classes
// register as "Both", so calls may arrive on different threads.
std::atomic<long> g_locks{0};

// One class of the agent: its identifiers and how an object of it is made.
struct AgentClass {
    CLSID clsid;
    // Must spell the same identifier as clsid: registration writes this text, while
    // DllGetClassObject compares the binary form. If the two differ, COM loads the DLL and is then
    // told the class is not available.
    const wchar_t* clsidText;
    const wchar_t* progId;
    // A plain function pointer, so a lambda in the table below must capture nothing.
    HRESULT (*create)(REFIID, void**);
};

// The position of a row matters: DllGetClassObject uses the index of the matching row to pick from
// g_factories. A new row needs its factory at the same index there.
const AgentClass kClasses[] = {
    {kClsid, kClsidText, kProgId, createSession},
    // {5C7A1F3E-8B2D-4E61-9A0C-3D5E7F9B1A25} and on
    {{0x5c7a1f3e, 0x8b2d, 0x4e61, {0x9a, 0x0c, 0x3d, 0x5e, 0x7f, 0x9b, 0x1a, 0x25}},
     L"{5C7A1F3E-8B2D-4E61-9A0C-3D5E7F9B1A25}",
     L"Microsoft.Update.StringColl",
     [](REFIID riid, void** out) { return createNative(NativeClass::StringCollection, riid, out); }},
    {{0x5c7a1f3e, 0x8b2d, 0x4e61, {0x9a, 0x0c, 0x3d, 0x5e, 0x7f, 0x9b, 0x1a, 0x26}},
     L"{5C7A1F3E-8B2D-4E61-9A0C-3D5E7F9B1A26}",
     L"Microsoft.Update.UpdateColl",
     [](REFIID riid, void** out) { return createNative(NativeClass::UpdateCollection, riid, out); }},
    {{0x5c7a1f3e, 0x8b2d, 0x4e61, {0x9a, 0x0c, 0x3d, 0x5e, 0x7f, 0x9b, 0x1a, 0x27}},
     L"{5C7A1F3E-8B2D-4E61-9A0C-3D5E7F9B1A27}",
     L"Microsoft.Update.SystemInfo",
     [](REFIID riid, void** out) { return createNative(NativeClass::SystemInfo, riid, out); }},
};

class Factory final : public IClassFactory {
  public:
    explicit Factory(const AgentClass& c) : class_(c) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // Handing out the pointer without AddRef is fine here, because the reference count is a
        // constant and the object is static.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory for the life of the DLL.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The count never reaches zero, so a client's final Release destroys nothing. Factories
    // therefore do not keep the DLL loaded; LockServer and live objects do.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Aggregation is refused before anything is created, with the caller's pointer already
        // null.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return class_.create(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Each TRUE needs a matching FALSE from the client, otherwise DllCanUnloadNow keeps
        // answering S_FALSE.
        if (lock) {
            ++g_locks;
        } else {
            --g_locks;
        }
        return S_OK;
    }

  private:
    const AgentClass& class_;
};

// Each factory keeps a reference to its row, so kClasses has to outlive them; both are static.
Factory g_factories[] = {Factory(kClasses[0]), Factory(kClasses[1]), Factory(kClasses[2]),
                         Factory(kClasses[3])};

// Creates the key, with any missing parents, or opens it if it exists, then writes one string
// value. A null name writes the key's default value.
LONG setValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS) return r;
    // The size is in bytes and includes the terminating null: "Both" is 5 characters of 2 bytes
    // each, so 10.
    r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // Closed whether or not the write succeeded; r still holds the result of the write.
    RegCloseKey(h);
    return r;
}

}  // namespace

}  // namespace fakeagent

using namespace fakeagent;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // A linear search by identifier. The factory's QueryInterface then decides about riid, so a
    // known class asked for an unsupported interface gives E_NOINTERFACE, not
    // CLASS_E_CLASSNOTAVAILABLE.
    for (std::size_t i = 0; i < std::size(kClasses); ++i)
        if (IsEqualCLSID(clsid, kClasses[i].clsid)) return g_factories[i].QueryInterface(riid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
    // Unloading needs both counts at zero, since an object still in use would otherwise call into
    // unmapped code.
    return liveObjects() == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

// Makes this DLL the agent: HKLM classes, because Wine reads no per-user classes.
extern "C" HRESULT __stdcall DllRegisterServer() {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH * 2);
    // Zero means failure, and a result equal to the buffer size means the path was cut off. A
    // truncated path must not be registered.
    if (n == 0 || n >= MAX_PATH * 2) return E_FAIL;
    const std::wstring classes = L"Software\\Classes\\";
    LONG r = ERROR_SUCCESS;
    // The first failure sticks in r and turns the remaining calls into no-ops, so the function
    // reports that error. Values written before it stay in the registry.
    auto set = [&](const std::wstring& key, const wchar_t* name, const std::wstring& value) {
        if (r == ERROR_SUCCESS) r = setValue(HKEY_LOCAL_MACHINE, key, name, value);
    };
    // Each class gets two linked branches: the CLSID key leads to this DLL and its threading
    // model, and the ProgID key leads to the CLSID.
    for (const AgentClass& c : kClasses) {
        const std::wstring clsidKey = classes + L"CLSID\\" + c.clsidText;
        set(clsidKey, nullptr, L"Xiuling test update agent");
        set(clsidKey + L"\\InprocServer32", nullptr, std::wstring(path, n));
        set(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
        set(clsidKey + L"\\ProgID", nullptr, c.progId);
        set(classes + c.progId, nullptr, L"Xiuling test update agent");
        set(classes + c.progId + L"\\CLSID", nullptr, c.clsidText);
    }
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(r));
}

// Leaves no agent at all under the programmatic identifier: the "agent missing" machine.
extern "C" HRESULT __stdcall DllUnregisterServer() {
    const std::wstring classes = L"Software\\Classes\\";
    for (const AgentClass& c : kClasses) {
        // Deletes each key with its subkeys. The results are not looked at, so a key that is
        // already absent does not stop the rest.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + c.progId).c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L"CLSID\\" + c.clsidText).c_str());
    }
    return S_OK;
}
