// The old way of answering a hardware category, kept as the reference of the end-to-end tests: a fresh
// "ScriptControl" per key runs the reference GetTrait (get_trait.vbs) in the system's own VBScript engine.
//
//   xl_script_trait.exe <script file, UTF-8> <key> [<key> ...]
//
// One JSON line per key: {"key", "hr" (of Run), "answer"}, then {"total_ms"} for all keys together.
#include <windows.h>

#include <oleauto.h>
#include <wrl/client.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32/text.h"
#include "host/win32/unique.h"
#include "host/win32/variants.h"

using Microsoft::WRL::ComPtr;

namespace {

using xl::win32::narrow;
using xl::win32::ScopedVariant;
using xl::win32::widen;

// One JSON object per output line for the Python side: UTF-8, control characters (the CR LF inside answers)
// escaped.
std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Written whole and flushed, so a reader sees complete lines even if the program is killed later.
void writeLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

VARIANT text(const std::wstring& s) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = xl::win32::makeBstr(s).release();  // the VARIANT holds it
    return v;
}

HRESULT invoke(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> args,
               VARIANT* result) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());  // IDispatch takes arguments last first
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                          static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        EXCEPINFO exception{};
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, nullptr);
        const xl::win32::UniqueBstr source(exception.bstrSource), description(exception.bstrDescription),
            helpFile(exception.bstrHelpFile);
    }
    for (VARIANT& a : args) ::VariantClear(&a);
    return hr;
}

// What the program's host made of Run's result: Empty, Null or a failed call as an empty text.
std::string runGetTrait(const std::wstring& script, const std::wstring& key, HRESULT& hr) {
    CLSID clsid;
    hr = ::CLSIDFromProgID(L"ScriptControl", &clsid);
    if (FAILED(hr)) return {};
    ComPtr<IDispatch> control;
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(control.GetAddressOf()));
    if (FAILED(hr)) return {};
    hr = invoke(control.Get(), L"Language", DISPATCH_PROPERTYPUT, {text(L"VBScript")}, nullptr);
    if (FAILED(hr)) return {};
    hr = invoke(control.Get(), L"ExecuteStatement", DISPATCH_METHOD, {text(script)}, nullptr);
    if (FAILED(hr)) return {};
    ScopedVariant result;
    hr = invoke(control.Get(), L"Run", DISPATCH_METHOD, {text(L"GetTrait"), text(key)}, result.get());
    if (FAILED(hr)) return {};
    ScopedVariant asText;
    if (FAILED(::VariantChangeType(asText.get(), result.get(), 0, VT_BSTR))) return {};
    BSTR b = asText.get()->bstrVal;
    return narrow(std::wstring_view(b, ::SysStringLen(b)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    if (!file) return 2;
    std::wstring script = widen(bytes.str());
    if (!script.empty() && script.front() == 0xFEFF) script.erase(0, 1);

    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    auto start = std::chrono::steady_clock::now();
    for (int i = 2; i < argc; ++i) {
        HRESULT hr = S_OK;
        std::string answer = runGetTrait(script, argv[i], hr);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
        writeLine("{\"key\":" + jsonText(narrow(argv[i])) + ",\"hr\":\"" + code +
                  "\",\"answer\":" + jsonText(answer) + "}");
    }
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    writeLine("{\"total_ms\":" + std::to_string(ms) + "}");
    ::CoUninitialize();
    return 0;
}
