#include "commands.h"
#include "text.h"

namespace xldriver {
namespace {

// Keys are paths under HKEY_CURRENT_USER, e.g. Software\FlySky\E\Install. Running inside Wine, these calls
// see the live registry (the files on disk lag behind it).

// reg_set <key> <name> <text>: a REG_SZ value; the key is created when missing.
void regSet(Target&, const Args& args, Reply&) {
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, widen(args.text(0)).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) throw Failure("RegCreateKeyEx failed with " + std::to_string(rc));
    std::wstring value = widen(args.text(2));
    rc = RegSetValueExW(key, widen(args.text(1)).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) throw Failure("RegSetValueEx failed with " + std::to_string(rc));
}

// reg_get <key> <name>: {"exists": bool, "text": ...} for a string value.
void regGet(Target&, const Args& args, Reply& reply) {
    wchar_t data[4096] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, widen(args.text(0)).c_str(), widen(args.text(1)).c_str(),
                              RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data, &size);
    reply.add("exists", rc == ERROR_SUCCESS);
    if (rc == ERROR_SUCCESS) reply.add("text", narrow(data));
}

// reg_delete <key>: the key and everything below it; a missing key is fine.
void regDelete(Target&, const Args& args, Reply&) {
    LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, widen(args.text(0)).c_str());
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
        rc = RegDeleteKeyW(HKEY_CURRENT_USER, widen(args.text(0)).c_str());
        if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return;
    }
    throw Failure("deleting the key failed with " + std::to_string(rc));
}

}  // namespace

void addRegistryCommands(CommandTable& table) {
    table["reg_set"] = regSet;
    table["reg_get"] = regGet;
    table["reg_delete"] = regDelete;
}

}  // namespace xldriver
