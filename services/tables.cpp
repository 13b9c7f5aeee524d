/*
 * Holds the fixed service tiers and turns a tier position into actions, and an action into command
 * text or a progress row. tiersInOrder() gives the entries, actionsFor() the actions for one
 * position, and commandLine() and progressRow() the text for one action. findService() goes the
 * other way, from a key name back to its entry. The tables are constants, with their keys checked
 * at compile time, so the functions share no changing state and the spans and pointers they return
 * stay valid for the whole program.
 */
#include "services/tables.h"

#include <algorithm>

namespace xl {

// The services of the Windows XP generation; on newer systems many of them do not exist, which the run
// tolerates (sc reports 1060 for those).
constexpr std::array<ServiceEntry, 30> kDisableTier{{
    {"Alerter", "Alerter"},
    {"ClipSrv", "ClipBook"},
    {"TrkWks", "Distributed Link Tracking Client"},
    {"MSDTC", "Distributed Transaction Coordinator"},
    {"ERSvc", "Error Reporting Service"},
    {"FastUserSwitchingCompatibility", "Fast User Switching Compatibility"},
    {"helpsvc", "Help and Support"},
    {"HidServ", "Human Interface Device Access"},
    {"ImapiService", "IMAPI CD-Burning COM Service"},
    {"CiSvc", "Indexing Service"},
    {"Messenger", "Messenger"},
    {"SwPrv", "MS Software Shadow Copy Provider"},
    {"mnmsrvc", "NetMeeting Remote Desktop Sharing"},
    {"NetDDE", "Network DDE"},
    {"NetDDEdsdm", "Network DDE DSDM"},
    {"RSVP", "QoS RSVP"},
    {"RemoteRegistry", "Remote Registry"},
    {"NtmsSvc", "Removable Storage"},
    {"RemoteAccess", "Routing and Remote Access"},
    {"seclogon", "Secondary Logon"},
    {"wscsvc", "Security Center"},
    {"ShellHWDetection", "Shell Hardware Detection"},
    {"SENS", "System Event Notification"},
    {"srservice", "System Restore Service"},
    {"TlntSvr", "Telnet"},
    {"TermService", "Terminal Services"},
    {"UPS", "Uninterruptible Power Supply"},
    {"VSS", "Volume Shadow Copy"},
    {"WebClient", "WebClient"},
    {"W32Time", "Windows Time"},
}};

// The order matters here: kManualStartSet picks by position, so 6, 12, 16 and 17 mean Netman,
// RasMan, SSDPSRV and TapiSrv. Inserting or removing an entry before one of these moves the start
// to a neighbour unless the set is changed too.
constexpr std::array<ServiceEntry, 21> kManualTier{{
    {"AppMgmt", "Application Management"},
    {"COMSysApp", "COM+ System Application"},
    {"HTTPFilter", "HTTP SSL"},
    {"dmadmin", "Logical Disk Manager Administrative Service"},
    {"Netlogon", "Net Logon"},
    {"Netman", "Network Connections"},
    {"xmlprov", "Network Provisioning Service"},
    {"NtLmSsp", "NT LM Security Support Provider"},
    {"SysmonLog", "Performance Logs and Alerts"},
    {"WmdmPmSN", "Portable Media Serial Number Service"},
    {"RasAuto", "Remote Access Auto Connection Manager"},
    {"RasMan", "Remote Access Connection Manager"},
    {"RDSessMgr", "Remote Desktop Help Session Manager"},
    {"RpcLocator", "Remote Procedure Call (RPC) Locator"},
    {"SCardSvr", "Smart Card"},
    {"SSDPSRV", "SSDP Discovery Service"},
    {"TapiSrv", "Telephony"},
    {"stisvc", "Windows Image Acquisition (WIA)"},
    {"MSIServer", "Windows Installer"},
    {"Wmi", "Windows Management Instrumentation Driver Extensions"},
    {"WmiApSrv", "WMI Performance Adapter"},
}};

// A constexpr table would normally be private to this file; the extern declaration in the header
// is what makes it visible to others, so the two must keep the same size.
constexpr std::array<ServiceEntry, 28> kAutoTier{{
    {"ALG", "Application Layer Gateway Service"},
    {"wuauserv", "Automatic Updates"},
    {"BITS", "Background Intelligent Transfer Service"},
    {"EventSystem", "COM+ Event System"},
    {"Browser", "Computer Browser"},
    {"CryptSvc", "Cryptographic Services"},
    {"DcomLaunch", "DCOM Server Process Launcher"},
    {"Dhcp", "DHCP Client"},
    {"Dnscache", "DNS Client"},
    {"Eventlog", "Event Log"},
    {"PolicyAgent", "IPSEC Services"},
    {"dmserver", "Logical Disk Manager"},
    {"Nla", "Network Location Awareness (NLA)"},
    {"PlugPlay", "Plug and Play"},
    {"Spooler", "Print Spooler"},
    {"ProtectedStorage", "Protected Storage"},
    {"RpcSs", "Remote Procedure Call (RPC)"},
    {"SamSs", "Security Accounts Manager"},
    {"lanmanserver", "Server"},
    {"Schedule", "Task Scheduler"},
    {"LmHosts", "TCP/IP NetBIOS Helper"},
    {"Themes", "Themes"},
    {"upnphost", "Universal Plug and Play Device Host"},
    {"AudioSrv", "Windows Audio"},
    {"SharedAccess", "Windows Firewall/Internet Connection Sharing (ICS)"},
    {"winmgmt", "Windows Management Instrumentation"},
    {"WZCSVC", "Wireless Zero Configuration"},
    {"lanmanworkstation", "Workstation"},
}};

namespace {

// Written out because the compile-time check below needs a constexpr function, which std::tolower
// is not. Only A to Z change; other bytes pass through.
constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool sameName(std::string_view a, std::string_view b) {
    // Equal lengths are settled first, so one index is valid for both names in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Service names are case-insensitive to the service manager, so a key twice in any spelling would put one
// service into two tiers. Keys go into command lines unquoted, so none may hold a blank.
constexpr bool keysDistinctAndBare() {
    // 79 is 30 + 21 + 28. If a tier grows and this number does not, the write past the end makes
    // the check no constant expression and the build stops.
    std::array<std::string_view, 79> keys{};
    std::size_t n = 0;
    for (const ServiceEntry& e : kDisableTier) keys[n++] = e.keyName;
    for (const ServiceEntry& e : kManualTier) keys[n++] = e.keyName;
    for (const ServiceEntry& e : kAutoTier) keys[n++] = e.keyName;
    for (std::size_t i = 0; i < n; ++i) {
        // An empty key would give a command such as `sc stop` with no service named.
        if (keys[i].empty() || keys[i].find(' ') != std::string_view::npos) return false;
        // Starting at i + 1 compares each pair once and never a key with itself.
        for (std::size_t j = i + 1; j < n; ++j)
            if (sameName(keys[i], keys[j])) return false;
    }
    return true;
}
static_assert(keysDistinctAndBare(), "every service key occurs once in the three tiers and holds no blank");

// The order of these rows is the run order. The spans view the tables above and copy nothing.
const std::array<TierTable, 3> kTiers{{
    {Tier::Disable, kDisableTier},
    {Tier::Manual, kManualTier},
    {Tier::Auto, kAutoTier},
}};

// Disabling comes before the stop so that nothing can start the service again between the two
// steps.
constexpr ServiceAction kDisableActions[]{ServiceAction::SetDisabled, ServiceAction::Stop};
constexpr ServiceAction kManualStopActions[]{ServiceAction::SetManual, ServiceAction::Stop};
// The start type has to come first: Windows refuses to start a service that is still disabled.
constexpr ServiceAction kManualStartActions[]{ServiceAction::SetManual, ServiceAction::Start};
// Only the start type is set; these services are neither started nor stopped.
constexpr ServiceAction kAutoActions[]{ServiceAction::SetAuto};

}  // namespace

std::span<const TierTable> tiersInOrder() {
    return kTiers;
}

// The position matters only in the manual tier: 12 (RasMan) gives SetManual then Start, 13
// (RDSessMgr) gives SetManual then Stop. An index counted from 0 would pass 11 for RasMan and stop
// it. Positions are not range-checked, and one outside the tier gets the stop actions.
std::span<const ServiceAction> actionsFor(Tier tier, int position) {
    switch (tier) {
        case Tier::Disable:
            return kDisableActions;
        case Tier::Manual:
            if (std::ranges::find(kManualStartSet, position) != kManualStartSet.end())
                return kManualStartActions;
            return kManualStopActions;
        case Tier::Auto:
            return kAutoActions;
    }
    // Reached only by a value that is no Tier enumerator; the empty span means no action.
    return {};
}

std::string commandLine(ServiceAction action, std::string_view keyName) {
    // No key holds a blank, so none is quoted.
    const std::string key(keyName);
    switch (action) {
        case ServiceAction::SetDisabled:
            // sc reads `start=` and its value as two separate arguments, so the blank after the
            // equals sign must stay.
            return "sc config " + key + " start= disabled";
        case ServiceAction::SetManual:
            return "sc config " + key + " start= demand";
        case ServiceAction::SetAuto:
            return "sc config " + key + " start= auto";
        case ServiceAction::Stop:
            return "sc stop " + key;
        case ServiceAction::Start:
            return "sc start " + key;
    }
    return {};
}

std::string_view statusText(ServiceAction action) {
    switch (action) {
        case ServiceAction::SetDisabled:
            return "正在设置该服务为禁止";
        case ServiceAction::SetManual:
            return "正在设置该服务为手动";
        case ServiceAction::SetAuto:
            return "正在将如下服务调整为自动";
        case ServiceAction::Stop:
            return "正在停用";
        case ServiceAction::Start:
            return "正在启用";
    }
    return {};
}

// Letter case is ignored, so `termservice` finds TermService. The compile-time check allows a key
// only once across the tiers, so the first match is the only one. The pointer refers to the table
// itself and must not be freed.
const ServiceEntry* findService(std::string_view keyName) {
    for (const TierTable& tier : kTiers)
        for (const ServiceEntry& entry : tier.entries)
            if (sameName(entry.keyName, keyName)) return &entry;
    return nullptr;
}

// Stop on the Messenger entry gives 正在停用Messenger, with no separator added.
std::string progressRow(ServiceAction action, const ServiceEntry& entry) {
    std::string row(statusText(action));
    row += entry.displayName;
    return row;
}

}  // namespace xl
