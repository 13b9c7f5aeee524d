// The boundary between the program's routines and the system they run on.
//
// Routines see the world only through these services. Values cross the boundary, nothing else: UTF-8 text,
// integers, doubles and small structs. No Windows handle, HRESULT or VARIANT appears here, so every routine
// builds and runs on Linux against the fake host (host/fake) as well as on Windows against host/win32.
//
// Failures are values: a bool, an empty result, or a status with the Windows error code. A failing call
// leaves its outputs untouched and never throws into the routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/variant.h"
#include "window/definition_types.h"

namespace xl {

// ---- window, events, controls
// -------------------------------------------------------------------------------

// Receives the events of the window and its controls; the host calls it on the user-interface thread.
class EventSink {
  public:
    virtual void deliver(ControlId control, Event event) noexcept = 0;

  protected:
    ~EventSink() = default;
};

class Window {
  public:
    // Builds the main window from the definition and shows it; the creation event reaches the sink before
    // this returns. False when the window cannot be built.
    virtual bool showStartWindow(const WindowDefinition& definition, EventSink& sink) = 0;
    // Runs until the main window has been closed.
    virtual void messageLoop() = 0;
    // A real nested pump: paints and delivers pending events (which may run other routines).
    virtual void processPendingEvents() = 0;
    // True once the main window is being closed or is gone: long routines stop touching controls.
    virtual bool closing() const = 0;
    // The routine for program end; the host runs it once, after any worker thread has stopped.
    virtual void registerRelease(std::function<void()> release) = 0;
    // Stops workers and waits for them, runs the release routine once and ends the process with the exit
    // code. (The fake host records the code and returns.)
    virtual void endProcess(int exitCode) = 0;
    // An unexpected failure that reached a routine's, a thread's or the window procedure's boundary: written
    // with its place to the program's log file and shown once in a box ("程序内部错误" and the one-line
    // reason). Safe from any thread; never throws.
    virtual void reportFault(std::string_view place, std::string_view reason) noexcept = 0;

  protected:
    ~Window() = default;
};

// Tree items: the definition's design-time items are 0, 1, 2, ... in their top-down order; items added at run
// time get the identifiers that treeAddItem returns.
using TreeItem = int;
inline constexpr TreeItem kNoTreeItem = -1;

// One tree item as the tree shows it, with its depth: 0 for a top item.
struct TreeLine {
    int depth = 0;
    std::string text;
    bool operator==(const TreeLine&) const = default;
};

// Every control operation the routines use, addressed by control identifier. May be called from any thread:
// the host carries out a call from another thread on the user-interface thread.
class Controls {
  public:
    virtual std::string caption(ControlId control) = 0;
    virtual void setCaption(ControlId control, std::string_view text) = 0;
    virtual void setDisabled(ControlId control, bool disabled) = 0;

    virtual int selectedPage(ControlId tab) = 0;  // 0-based, -1 when none
    virtual void setProgress(ControlId bar, int position) = 0;

    virtual void listBoxAdd(ControlId list, std::string_view text) = 0;

    // Report list with a check box on every row; rows and columns count from 0.
    virtual void reportAddColumn(ControlId list, std::string_view title, int width) = 0;
    virtual int reportRowCount(ControlId list) = 0;
    virtual int reportInsertRow(ControlId list, std::string_view firstCell) = 0;  // the new row's index
    virtual void reportSetCell(ControlId list, int row, int column, std::string_view text) = 0;
    virtual int reportCheckState(ControlId list, int row) = 0;  // 1 checked, 0 unchecked
    virtual void reportSetCheckState(ControlId list, int row, int state) = 0;
    virtual void reportDeleteAllRows(ControlId list) = 0;

    virtual TreeItem treeAddItem(ControlId tree, TreeItem parent, std::string_view text) = 0;
    // Every item of the tree in top-down order: a parent before its children, siblings in their order.
    virtual std::vector<TreeLine> treeLines(ControlId tree) = 0;

    // Grid: rows and columns count from 0; cells hold text.
    virtual int gridRowCount(ControlId grid) = 0;
    virtual void setGridRowCount(ControlId grid, int rows) = 0;
    virtual std::string gridCell(ControlId grid, int row, int column) = 0;
    virtual void setGridCell(ControlId grid, int row, int column, std::string_view text) = 0;
    virtual void setGridCurrentCell(ControlId grid, int row, int column) = 0;
    virtual int gridCurrentRow(ControlId grid) = 0;

    // Check box: whether it is checked, and checking or clearing it (no click event follows a set).
    virtual bool checked(ControlId box) = 0;
    virtual void setChecked(ControlId box, bool on) = 0;

  protected:
    ~Controls() = default;
};

// One kind of file a save dialog offers: "文本文件 (*.txt)" and "*.txt". The first kind's extension is added
// to a name typed without one.
struct FileType {
    std::string_view description;
    std::string_view pattern;
};

class Dialogs {
  public:
    // style: the Windows MB_* flags. No title: the host's default title. Returns the button pressed (IDOK =
    // 1).
    virtual int messageBox(std::string_view text, std::uint32_t style,
                           std::optional<std::string_view> title = std::nullopt) = 0;

    // A context menu with these items, shown where the user asked for it: at the mouse for a right click, at
    // the control's selected item for the menu key or Shift+F10. Waits for the choice: the chosen item's
    // index (from 0), -1 when the menu is dismissed or cannot be shown.
    virtual int popupMenu(std::span<const std::string_view> items) = 0;
    // The system's standard "save as" dialog, proposing `defaultName` in the folder the system proposes. It
    // asks before an existing file is replaced. The full path chosen; nullopt when the user cancels or the
    // dialog cannot be shown.
    virtual std::optional<std::string> saveFileName(std::string_view defaultName,
                                                    std::span<const FileType> types) = 0;

  protected:
    ~Dialogs() = default;
};

// ---- files and the list database
// ---------------------------------------------------------------------------

using FileNo = int;  // 0: no file

// One entry of a folder listing.
struct FolderItem {
    std::string name;              // long name, no folder
    std::uint32_t attributes = 0;  // 16 folder, 0x400 reparse point (a link, junction or mount point)
    std::uint64_t size = 0;        // bytes; 0 for a folder
};

inline constexpr std::uint32_t kFolderAttribute = 0x10;
inline constexpr std::uint32_t kReparsePointAttribute = 0x400;

struct ResolvedPath {
    std::string path;  // e.g. C:\Windows\System32\drivers\etc\hosts
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;  // bytes; 0 for a folder
};

struct Removal {
    enum class Status { Deleted, Failed, Refused, Missing };
    Status status = Status::Failed;  // Refused: `allowed` said no; Missing: nothing had the name
    std::uint64_t size = 0;          // the file's size as opened (deleteFileIf; deleteFilesIf may give 0)
    // Deleted, and the name is certainly gone now: nobody else had the file open, so nothing held the delete
    // back. When false after Deleted, the file goes only once its last other handle is closed.
    bool gone = false;
};

// What the platform's Authenticode check of a file found.
struct Signature {
    // 0 when the signature is valid: the file is unchanged since it was signed and (where the platform checks
    // it) the signing certificate's chain ends in a root the system trusts. Else the platform's error code.
    std::uint32_t status = 0;
    // The signing certificate: its subject's organisation (O) and common name (CN), empty when it has none,
    // and the SHA-256 of the certificate as 64 upper-case hexadecimal digits (empty when there is no signer).
    std::string organisation;
    std::string commonName;
    std::string thumbprint;
    // Its chain ends in one of Microsoft's root certificates.
    bool microsoftRoot = false;
    // The file carries no signature of its own, but one of the system's catalogs lists its hash (the way
    // Windows signs many of its own files). Only asked when the file has no signature.
    bool catalogSigned = false;
};

// One entry of a file's or folder's access list.
struct AccessEntry {
    std::string sid;           // the account, as "S-1-5-32-545"
    std::string account;       // its name as the system gives it ("BUILTIN\Users"), or the SID
    std::uint32_t rights = 0;  // the access mask, as Windows numbers the rights
    bool allows = true;        // false: a deny entry
    bool inheritOnly = false;  // given only to what is made inside, not to the place itself
    bool operator==(const AccessEntry&) const = default;
};

// The owner and access list of a file or folder, as security() reads them.
struct PlaceSecurity {
    std::uint32_t error = 0;       // 0, or why they cannot be read (2 or 3: nothing has the name)
    std::uint32_t attributes = 0;  // kFolderAttribute, kReparsePointAttribute, 1 read-only
    std::uint64_t size = 0;        // bytes; 0 for a folder
    // False where the file system keeps no owner or access list (Wine's): every place there is the running
    // user's, and nobody else's programs run to have written it.
    bool kept = true;
    std::string ownerSid;
    std::string owner;                // its name, or the SID
    bool hasAccessList = true;        // false: no list at all, so everyone may do everything
    std::vector<AccessEntry> access;  // in the list's order
};

class Files {
  public:
    virtual std::string programFolder() = 0;  // no trailing backslash
    virtual bool deleteFile(std::string_view path) = 0;
    virtual bool fileExists(std::string_view path) = 0;
    // Whether anything (file or folder) has the name, with "cannot tell" apart from "absent": Absent only
    // when the system says the name or its folder does not exist; Unknown when the look itself failed (no
    // right to the folder, a drive or network that does not answer, a file waiting to be deleted).
    enum class Presence { Absent, Present, Unknown };
    virtual Presence presence(std::string_view path) = 0;

    // A new file: whatever had the name before is deleted first (a link goes as a link, its target
    // untouched), so nothing is ever written through a link to another place. 0 when it cannot be made.
    virtual FileNo openForWriting(std::string_view path) = 0;
    virtual bool write(FileNo file, std::span<const std::byte> bytes) = 0;
    virtual void close(FileNo file) = 0;  // also ends a hold

    // Makes a folder if it is missing and holds it until close(): while held it cannot be deleted, renamed or
    // replaced. A folder that is a link to another place (junction, mount point, symbolic link) is not held.
    // 0 when the folder is a link or cannot be made or held.
    virtual FileNo holdFolder(std::string_view path) = 0;
    // Holds a file as it is until close(): nobody may write, delete, rename or replace it meanwhile, while it
    // can still be read and run. 0 when it is missing, a link, or open for writing.
    virtual FileNo holdUnchanged(std::string_view path) = 0;

    // Reads a whole file; nullopt when it cannot be read.
    virtual std::optional<std::string> readAll(std::string_view path) = 0;

    // Authenticode check of a file before it is run, and who signed it.
    virtual Signature checkSignature(std::string_view path) = 0;

    // The machine-wide folder for the program's own data (%ProgramData%\name), whether or not it is there. A
    // missing folder is made when `create` says so: owned by the administrators, changeable by them and the
    // system only (users may read). "" when %ProgramData% cannot be found. Whoever made the folder, check its
    // security() before trusting what is in it.
    virtual std::string machineDataFolder(std::string_view name, bool create) = 0;
    // Who owns a file or folder and who may do what with it; a link is described itself, never followed.
    virtual PlaceSecurity security(std::string_view path) = 0;
    // Replaces the file's content with `bytes` in one step: written to a new file beside it, flushed to the
    // disk and renamed over the old one, so that a crash leaves either the old content or the new, never a
    // part. False when it cannot; the old file is then as it was.
    virtual bool replaceFile(std::string_view path, std::string_view bytes) = 0;
    // Everything directly in one folder, files and subfolders ("." and ".." left out), by long name, in the
    // order the system yields them; nullopt when the folder cannot be listed.
    virtual std::optional<std::vector<FolderItem>> listFolder(std::string_view folder) = 0;
    // Where an existing file or folder really is: the full path the file system resolves, with long names,
    // no "." or "..", and every link on the way followed; nullopt when it is missing or cannot be resolved.
    virtual std::optional<ResolvedPath> resolve(std::string_view path) = 0;
    // Deletes one file (a link as itself, never what it leads to) when `allowed` accepts the resolved path of
    // the very file opened: the check and the delete go through one handle, so nothing can be swapped in
    // between. A folder is never deleted.
    virtual Removal deleteFileIf(std::string_view path,
                                 const std::function<bool(std::string_view resolvedPath)>& allowed) = 0;
    // deleteFileIf for many files, which the host may delete side by side (`allowed` is then asked from
    // several threads at once): one removal a path, in order. Once `stop` says so, the files not yet begun
    // are left alone (Failed). The caller has the sizes from its listing: the host need not measure them.
    virtual std::vector<Removal> deleteFilesIf(
        std::span<const std::string> paths, const std::function<bool(std::string_view resolvedPath)>& allowed,
        const std::function<bool()>& stop) = 0;

  protected:
    ~Files() = default;
};

// Records of one list file, opened under an alias; records and fields count from 1.
class ListDatabase {
  public:
    virtual bool open(std::string_view path, std::string_view alias) = 0;
    virtual int recordCount() = 0;
    virtual bool goToRecord(int record) = 0;
    virtual std::string field(int field) = 0;

  protected:
    ~ListDatabase() = default;
};

// ---- registry, processes, system
// ---------------------------------------------------------------------------

// Users: HKEY_USERS, every loaded profile's hive by its SID ("S-1-5-21-…\Control Panel\desktop\…").
enum class RegistryRoot : int { CurrentUser = 3, LocalMachine = 4, Users = 5 };

// A value as stored, with its type kept: REG_SZ 1, REG_EXPAND_SZ 2, REG_BINARY 3, REG_DWORD 4,
// REG_MULTI_SZ 7, REG_QWORD 11. Text types hold UTF-8 text (no terminating NUL); every other type holds the
// bytes as stored (a REG_DWORD is its 4 little-endian bytes).
struct RegistryValue {
    std::uint32_t type = 1;
    std::string data;
    bool operator==(const RegistryValue&) const = default;
};

class Registry {
  public:
    // path: the key path with the value name as its last component.
    virtual std::string readText(RegistryRoot root, std::string_view path, std::string_view defaultText) = 0;
    virtual bool writeText(RegistryRoot root, std::string_view path, std::string_view text) = 0;
    // The value with its type; nullopt when the key or value is missing or cannot be read.
    virtual std::optional<RegistryValue> readValue(RegistryRoot root, std::string_view path) = 0;
    // Writes exactly this type and data (the key is created when missing); false when it cannot.
    virtual bool writeValue(RegistryRoot root, std::string_view path, const RegistryValue& value) = 0;
    // The names of the values of one key (keyPath names the key itself); empty when it has none or is
    // missing.
    virtual std::vector<std::string> valueNames(RegistryRoot root, std::string_view keyPath) = 0;

  protected:
    ~Registry() = default;
};

struct RunRequest {
    std::string application;  // the program to start; empty: the first word of the command line
    std::string commandLine;
    bool wait = true;
    bool hidden = true;
};

struct RunResult {
    bool started = false;
    std::uint32_t exitCode = 0;  // meaningful when started and waited for
    std::uint32_t error = 0;     // Windows error code when not started
};

class Processes {
  public:
    virtual RunResult run(const RunRequest& request) = 0;

  protected:
    ~Processes() = default;
};

class System {
  public:
    virtual std::uint32_t tickCount() = 0;   // milliseconds since system start
    virtual std::string systemFolder() = 0;  // e.g. C:\windows\system32
    // %NAME% of a defined environment variable replaced; undefined names stay as written.
    virtual std::string expandEnvironment(std::string_view text) = 0;
    // SendMessageTimeout-style broadcast with "abort if hung"; false on timeout or failure.
    virtual bool broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam, std::uint32_t timeoutMs) = 0;
    // The current date and time in UTC as "2026-12-13T04:05:06Z"; "" when it cannot be read.
    virtual std::string utcTimestamp() = 0;
    // Puts the text on the clipboard in place of what it held (as Unicode text, so every program can paste
    // it); false when the clipboard cannot be opened or set (another program may hold it).
    virtual bool setClipboardText(std::string_view text) = 0;

  protected:
    ~System() = default;
};

// ---- accounts and user profiles
// ----------------------------------------------------------------------------

// An account as the system names it.
struct Account {
    std::string sid;   // "S-1-5-21-…"
    std::string name;  // "DOMAIN\name"; empty when the system cannot name it
    bool operator==(const Account&) const = default;
};

// One entry of the system's list of profiles (HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList),
// as stored: nothing here is checked or expanded.
struct ProfileEntry {
    std::string sid;     // the entry's key name
    std::string folder;  // ProfileImagePath; empty when missing or not text
    bool hiveLoaded =
        false;  // HKEY_USERS\<sid> is present: the user's settings can be read (RegistryRoot::Users)
    bool operator==(const ProfileEntry&) const = default;
};

struct ProfileList {
    // The values of the list's own key, as stored (each may hold %SystemDrive%); empty when missing.
    std::string profilesFolder;          // ProfilesDirectory
    std::string publicFolder;            // Public
    std::string defaultFolder;           // Default
    std::string programData;             // ProgramData
    std::vector<ProfileEntry> profiles;  // in the order the system lists them
};

class Profiles {
  public:
    // The system's list of profiles; nullopt when it cannot be read.
    virtual std::optional<ProfileList> profileList() = 0;
    // The account the process runs as (SYSTEM under a scheduled task, an administrator when elevated by one).
    // Its SID is empty when the process's token cannot be read.
    virtual Account processAccount() = 0;
    // The person signed in to the session the process runs in, whoever the process runs as; nullopt when
    // the session has nobody (session 0, where services and tasks run) or the session cannot be asked.
    virtual std::optional<Account> desktopUser() = 0;
    // An account by name ("name" or "DOMAIN\name") or SID; nullopt when the system knows none.
    virtual std::optional<Account> findAccount(std::string_view nameOrSid) = 0;

  protected:
    ~Profiles() = default;
};

// ---- automation objects, WMI
// --------------------------------------------------------------------------------

// Late-bound automation by name. Failures never stop a routine: a failing call yields an empty Variant.
class Automation {
  public:
    virtual std::optional<ObjectId> create(std::string_view progId) = 0;
    virtual Variant get(ObjectId object, std::string_view name, std::span<const Variant> args = {}) = 0;
    virtual bool put(ObjectId object, std::string_view name, const Variant& value) = 0;
    virtual Variant call(ObjectId object, std::string_view name, std::span<const Variant> args = {}) = 0;
    virtual void release(ObjectId object) = 0;
    // Why the calling thread's last create, get, put or call on this service failed: the platform's error
    // code (an HRESULT; for an exception raised by the object, the code the object reported). 0 after a call
    // that succeeded, or when the cause is not known.
    virtual std::uint32_t lastError() const = 0;

  protected:
    ~Automation() = default;
};

// One WMI instance: the values of the properties asked for, in the order asked. A property the class does not
// have comes as Variant::missing().
using WmiInstance = std::vector<Variant>;

struct WmiQuery {
    std::string_view className;
    std::span<const std::string_view> properties;
};

class Wmi {
  public:
    // The instances of a class, in the order WMI enumerates them; empty when the class has none, the query
    // fails or does not answer in time.
    virtual std::vector<WmiInstance> instances(std::string_view className,
                                               std::span<const std::string_view> properties) = 0;
    // A hint: the instances() calls that follow will ask these queries, in this order. A host may start them
    // in the background (each prefetched query answers one later call with the same class and properties; one
    // announced again before it was asked for stays one). The texts need not outlive the call.
    virtual void prefetch(std::span<const WmiQuery> queries) = 0;

  protected:
    ~Wmi() = default;
};

// ---- internet (the WinINet calls the program declares)
// -----------------------------------------------------

using InternetHandle = std::uint64_t;  // 0: none

class Internet {
  public:
    virtual bool getConnectedState(std::uint32_t& flags) = 0;
    virtual InternetHandle open(std::string_view agent, std::uint32_t accessType) = 0;
    virtual bool setDecoding(InternetHandle internet, bool on) = 0;
    virtual InternetHandle openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                                   std::uint32_t flags) = 0;
    virtual std::optional<std::uint32_t> statusCode(InternetHandle request) = 0;
    // The length of the body as read; nullopt when the response gives none, or when its body is encoded and
    // read decoded (the length then counts the encoded bytes).
    virtual std::optional<std::uint32_t> contentLength(InternetHandle request) = 0;
    // Bytes read into the buffer (0 at the end of the body); nullopt when the read fails.
    virtual std::optional<std::size_t> read(InternetHandle request, std::span<std::byte> buffer) = 0;
    // How many body bytes have arrived and can be read now without waiting (0 at the end of the body);
    // nullopt when it cannot be asked. It may wait until at least one byte has arrived.
    virtual std::optional<std::uint32_t> bytesAvailable(InternetHandle request) = 0;
    virtual void close(InternetHandle handle) = 0;

  protected:
    ~Internet() = default;
};

// ---- threads
// ------------------------------------------------------------------------------------------------

class Threads {
  public:
    // Starts a worker; false when it cannot be started. The host asks workers to stop and waits for them
    // before the release routine runs.
    virtual bool start(std::function<void()> routine) = 0;
    // True once the program is ending: a worker stops between its steps.
    virtual bool stopRequested() const = 0;
    // Runs `work` on the calling thread and on up to `count - 1` more at once, and returns once every one has
    // returned; `work` takes its own share of the job until none is left. Fewer threads run when no more can
    // be started (none once the program is ending). The first exception `work` throws on any of them is
    // thrown here, after all have returned.
    virtual void runSideBySide(std::size_t count, const std::function<void()>& work) = 0;

  protected:
    ~Threads() = default;
};

// ---- the service manager
// ---------------------------------------------------------------------------------------

// Start types as the service manager numbers them.
enum class StartType : std::uint32_t { Boot = 0, System = 1, Automatic = 2, Manual = 3, Disabled = 4 };

struct ServiceState {
    StartType startType = StartType::Manual;
    bool delayed = false;  // an automatic start waits for the other automatic services (read for those only)
    bool running = false;  // anything but stopped: running, starting, stopping, paused
    bool operator==(const ServiceState&) const = default;
};

// The calls a run is about to make on one service, told to ServiceSession::prepare.
struct ServiceWork {
    bool setStartType = false;
    bool stop = false;
    bool start = false;
    bool operator==(const ServiceWork&) const = default;
};
struct ServicePlan {
    std::string_view key;
    ServiceWork work;
};

// One connection to the service manager, for the actions of one run; closed when destroyed. Each call opens
// the service by key name with only the rights it needs (or those of the calls prepare() announced for it)
// and returns 0 or the Windows error code (1060: no
// such service, 1062: a stop sent to a stopped service, 1056: a start sent to a running one).
class ServiceSession {
  public:
    virtual ~ServiceSession() = default;
    virtual std::uint32_t query(std::string_view key, ServiceState& state) = 0;
    // query() for several services, which the host may ask side by side: one answer a key, in order.
    struct Answer {
        std::uint32_t error = 0;
        ServiceState state;  // meaningful when error is 0
        // The services this one needs running before it can start, by key name as the manager has them
        // (groups of services left out); meaningful when error is 0.
        std::vector<std::string> dependsOn;
    };
    virtual std::vector<Answer> queryAll(std::span<const std::string_view> keys) = 0;
    // Sets the start type and the delayed flag (which only an automatic start heeds; a system without the
    // flag accepts "not delayed" only).
    virtual std::uint32_t setStartType(std::string_view key, StartType type, bool delayed) = 0;
    virtual std::uint32_t stop(std::string_view key) = 0;  // sends the stop; does not wait for it
    // Asks for the start and returns once the manager has answered (it may wait for the service's process to
    // come up). Several threads may call start() at once, beside any other call of the session but prepare().
    virtual std::uint32_t start(std::string_view key) = 0;
    // Tells which calls the run will make on each service, services in the order the run takes them, so the
    // host may open each service once, ahead of time, with the rights of all of its calls and no more, in
    // place of once a call. Only a hint: every call works as well without it.
    virtual void prepare(std::span<const ServicePlan> plans) = 0;
};

// Held by one optimisation or restore for its whole run; released when destroyed.
class ServiceRunLock {
  public:
    virtual ~ServiceRunLock() = default;
};

class ServiceManager {
  public:
    // nullptr, with `error` set, when the service manager cannot be opened.
    virtual std::unique_ptr<ServiceSession> connect(std::uint32_t& error) = 0;
    // The machine-wide lock that lets one service run at a time, across every program and session of the
    // machine; only administrators and the system can hold it. nullptr, with `error` set, when it cannot be
    // had: 170 (ERROR_BUSY) while another run holds it.
    virtual std::unique_ptr<ServiceRunLock> lockRuns(std::uint32_t& error) = 0;

  protected:
    ~ServiceManager() = default;
};

// ---- everything together
// ------------------------------------------------------------------------------------

struct Host {
    Window& window;
    Controls& controls;
    Dialogs& dialogs;
    Files& files;
    ListDatabase& database;
    Registry& registry;
    Processes& processes;
    System& system;
    Automation& automation;
    Wmi& wmi;
    Internet& internet;
    Threads& threads;
    ServiceManager& serviceManager;
    Profiles& profiles;
};

}  // namespace xl
