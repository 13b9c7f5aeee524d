// A stand-in for the update agent's automation objects: one generic IDispatch node type answering the names
// of its scenario (case-insensitively, as automation does), registered under the agent's programmatic
// identifier in a test prefix.
//
// The scenario is a JSON object graph; the root is the session object "Microsoft.Update.Session" creates:
//   object            an automation object whose members are its keys; a method and a property are the same
//   array             a collection: "Count" and "Item"(index from 0)
//   text, true/false  VT_BSTR, VT_BOOL
//   number            VT_I4 when written without a point and it fits, else VT_R8
//   {"$decimal": "12349.44"}   VT_DECIMAL, as the real agent gives sizes
//   {"$error": "0x8024402C"}   the member fails: DISP_E_EXCEPTION with that code, as a failing agent call
//   does;
//                              as the root, creating the session fails with the code
// Each creation reads the scenario again, so a test may change it between scans. The agent's other classes,
// and the members that do more than answer data, are in native.cpp.
//
// The scenario file: the environment variable XL_FAKE_UPDATE_AGENT, else the value "Scenario" of
// HKLM\Software\XiulingTests\FakeUpdateAgent, else scenario.json beside the DLL. Beside it, <scenario>.log
// gets one line per event: "create", "name <as asked>", "invoke <name>(<arguments>)", "live <objects alive>".
#pragma once

#include <windows.h>

#include <ole2.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/win32/text.h"
#include "json.h"

namespace fakeagent {

// {5C7A1F3E-8B2D-4E61-9A0C-3D5E7F9B1A24}
inline constexpr CLSID kClsid = {
    0x5c7a1f3e, 0x8b2d, 0x4e61, {0x9a, 0x0c, 0x3d, 0x5e, 0x7f, 0x9b, 0x1a, 0x24}};
inline constexpr wchar_t kClsidText[] = L"{5C7A1F3E-8B2D-4E61-9A0C-3D5E7F9B1A24}";
inline constexpr wchar_t kProgId[] = L"Microsoft.Update.Session";

extern HMODULE g_module;
extern std::atomic<long> g_live;  // automation objects alive

using xl::win32::narrow;
using xl::win32::widen;

void log(const std::string& line);
long liveObjects();

// The session object of the current scenario, or the HRESULT why there is none.
HRESULT createSession(REFIID riid, void** out);
// The scenario as it is now; nullptr with the reason when it cannot be read.
JsonPtr loadScenario(HRESULT& why);

// Member names: one DISPID each for the life of the process, compared without ASCII case.
std::string lower(std::string s);
DISPID dispidOf(const std::string& name);
std::string nameOf(DISPID id);

// The agent's other classes (native.cpp).
enum class NativeClass { StringCollection, UpdateCollection, SystemInfo };
HRESULT createNative(NativeClass which, REFIID riid, void** out);
// Members a scenario object answers by code when its data does not name them: a session's
// CreateUpdateDownloader and CreateUpdateInstaller, an update's CopyToCache (name in lower case).
bool nativeMember(const Json& object, bool root, const std::string& name);
HRESULT callNative(const JsonPtr& document, const Json& object, const std::string& name,
                   std::vector<VARIANT*>& args, VARIANT* result, EXCEPINFO* exception);

}  // namespace fakeagent
