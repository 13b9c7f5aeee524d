// Failure switches: a test tells one host call to fail, always or while a condition on the call's text holds.
// The calls are an enum, so a misspelt switch does not compile.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace xl::fake {

// Every host call that can fail on Windows. The text a condition sees is named after each call; "none" calls
// see the empty text.
enum class HostCall {
    ShowStartWindow,  // none
    MessageBox,       // the box's text; the call yields 0, as MessageBox does when it fails

    DeleteFile,         // the path
    FileExists,         // the path
    OpenForWriting,     // the path
    Write,              // the path the file was opened with
    HoldFolder,         // the path
    HoldUnchanged,      // the path
    ReadAll,            // the path
    ListFolder,         // the folder; it cannot be listed
    Resolve,            // the path; it cannot be resolved
    CheckSignature,     // the path; the check yields E_FAIL, as when it cannot be made
    MachineDataFolder,  // the folder's name; "" comes back, as when %ProgramData% cannot be found
    Security,           // the path; its owner and access list cannot be read (error 5, access denied)
    ReplaceFile,        // the path; the old content stays

    DatabaseOpen,  // the path

    ReadText,    // the path (the default text comes back)
    WriteText,   // the path
    ReadValue,   // the path
    WriteValue,  // the path
    ValueNames,  // the key path

    Run,  // the command line; not started, error 2 (file not found)

    SystemFolder,       // none; the empty text comes back
    ExpandEnvironment,  // the text, which comes back as it was
    BroadcastMessage,   // none
    SetClipboardText,   // none; the clipboard keeps what it held

    AutomationCreate,  // the programmatic identifier
    AutomationGet,     // the member name
    AutomationPut,     // the member name
    AutomationCall,    // the member name

    WmiInstances,  // the class name; no instance comes back

    GetConnectedState,  // none
    InternetOpen,       // the agent
    SetDecoding,        // none
    OpenUrl,            // the address
    StatusCode,         // the request's address
    ContentLength,      // the request's address
    Read,               // the request's address
    BytesAvailable,     // the request's address

    ThreadStart,  // none

    ConnectServiceManager,  // none; error 5 (access denied)

    ProfileList,  // none; the list cannot be read
    DesktopUser,  // none; the session cannot be asked (nobody, as far as the program can tell)
    FindAccount,  // the name or SID asked for
};

class Failures {
  public:
    using Condition = std::function<bool(std::string_view text)>;

    // Adds a switch; without a condition the call always fails.
    void add(HostCall call, Condition when);
    // Whether the call fails for this text. Conditions run in the order added, outside the lock, so a
    // condition may look at the fake host (and at its counters of its own).
    bool fails(HostCall call, std::string_view text = {}) const;

  private:
    mutable std::mutex mu_;
    std::map<HostCall, std::vector<Condition>> switches_;
};

}  // namespace xl::fake
