"""The optimisation run as the user must see it: the three tiers and what each service gets, written out
independently of the program's own tables, so a test compares the program against this list."""

DISABLE_TIER = [
    ("Alerter", "Alerter"),
    ("ClipSrv", "ClipBook"),
    ("TrkWks", "Distributed Link Tracking Client"),
    ("MSDTC", "Distributed Transaction Coordinator"),
    ("ERSvc", "Error Reporting Service"),
    ("FastUserSwitchingCompatibility", "Fast User Switching Compatibility"),
    ("helpsvc", "Help and Support"),
    ("HidServ", "Human Interface Device Access"),
    ("ImapiService", "IMAPI CD-Burning COM Service"),
    ("CiSvc", "Indexing Service"),
    ("Messenger", "Messenger"),
    ("SwPrv", "MS Software Shadow Copy Provider"),
    ("mnmsrvc", "NetMeeting Remote Desktop Sharing"),
    ("NetDDE", "Network DDE"),
    ("NetDDEdsdm", "Network DDE DSDM"),
    ("RSVP", "QoS RSVP"),
    ("RemoteRegistry", "Remote Registry"),
    ("NtmsSvc", "Removable Storage"),
    ("RemoteAccess", "Routing and Remote Access"),
    ("seclogon", "Secondary Logon"),
    ("wscsvc", "Security Center"),
    ("ShellHWDetection", "Shell Hardware Detection"),
    ("SENS", "System Event Notification"),
    ("srservice", "System Restore Service"),
    ("TlntSvr", "Telnet"),
    ("TermService", "Terminal Services"),
    ("UPS", "Uninterruptible Power Supply"),
    ("VSS", "Volume Shadow Copy"),
    ("WebClient", "WebClient"),
    ("W32Time", "Windows Time"),
]

MANUAL_TIER = [
    ("AppMgmt", "Application Management"),
    ("COMSysApp", "COM+ System Application"),
    ("HTTPFilter", "HTTP SSL"),
    ("dmadmin", "Logical Disk Manager Administrative Service"),
    ("Netlogon", "Net Logon"),
    ("Netman", "Network Connections"),
    ("xmlprov", "Network Provisioning Service"),
    ("NtLmSsp", "NT LM Security Support Provider"),
    ("SysmonLog", "Performance Logs and Alerts"),
    ("WmdmPmSN", "Portable Media Serial Number Service"),
    ("RasAuto", "Remote Access Auto Connection Manager"),
    ("RasMan", "Remote Access Connection Manager"),
    ("RDSessMgr", "Remote Desktop Help Session Manager"),
    ("RpcLocator", "Remote Procedure Call (RPC) Locator"),
    ("SCardSvr", "Smart Card"),
    ("SSDPSRV", "SSDP Discovery Service"),
    ("TapiSrv", "Telephony"),
    ("stisvc", "Windows Image Acquisition (WIA)"),
    ("MSIServer", "Windows Installer"),
    ("Wmi", "Windows Management Instrumentation Driver Extensions"),
    ("WmiApSrv", "WMI Performance Adapter"),
]

AUTO_TIER = [
    ("ALG", "Application Layer Gateway Service"),
    ("wuauserv", "Automatic Updates"),
    ("BITS", "Background Intelligent Transfer Service"),
    ("EventSystem", "COM+ Event System"),
    ("Browser", "Computer Browser"),
    ("CryptSvc", "Cryptographic Services"),
    ("DcomLaunch", "DCOM Server Process Launcher"),
    ("Dhcp", "DHCP Client"),
    ("Dnscache", "DNS Client"),
    ("Eventlog", "Event Log"),
    ("PolicyAgent", "IPSEC Services"),
    ("dmserver", "Logical Disk Manager"),
    ("Nla", "Network Location Awareness (NLA)"),
    ("PlugPlay", "Plug and Play"),
    ("Spooler", "Print Spooler"),
    ("ProtectedStorage", "Protected Storage"),
    ("RpcSs", "Remote Procedure Call (RPC)"),
    ("SamSs", "Security Accounts Manager"),
    ("lanmanserver", "Server"),
    ("Schedule", "Task Scheduler"),
    ("LmHosts", "TCP/IP NetBIOS Helper"),
    ("Themes", "Themes"),
    ("upnphost", "Universal Plug and Play Device Host"),
    ("AudioSrv", "Windows Audio"),
    ("SharedAccess", "Windows Firewall/Internet Connection Sharing (ICS)"),
    ("winmgmt", "Windows Management Instrumentation"),
    ("WZCSVC", "Wireless Zero Configuration"),
    ("lanmanworkstation", "Workstation"),
]

# Manual-tier services that are started rather than stopped.
STARTED = {"Netman", "RasMan", "SSDPSRV", "TapiSrv"}


def expected_steps():
    """The 130 (row, command line) pairs of one complete run, in order."""
    steps = []
    for key, display in DISABLE_TIER:
        steps.append(("正在设置该服务为禁止" + display, f"sc config {key} start= disabled"))
        steps.append(("正在停用" + display, f"sc stop {key}"))
    for key, display in MANUAL_TIER:
        steps.append(("正在设置该服务为手动" + display, f"sc config {key} start= demand"))
        if key in STARTED:
            steps.append(("正在启用" + display, f"sc start {key}"))
        else:
            steps.append(("正在停用" + display, f"sc stop {key}"))
    for key, display in AUTO_TIER:
        steps.append(("正在将如下服务调整为自动" + display, f"sc config {key} start= auto"))
    return steps
