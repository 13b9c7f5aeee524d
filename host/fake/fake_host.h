// The in-memory host for native tests: one complete implementation of every service, with state a test can
// inspect and script. Controls keep their captions, rows, check states, tree items and cells; message boxes
// are recorded and answered; the registry is a map; processes are recorded and answered per command line;
// automation objects and WMI instances come from fixtures; files live under a temporary folder with drive
// letters mapped into it; time is virtual; workers are real threads. Any call can be told to fail.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/host.h"

namespace xl::fake {

// ---- automation fixtures
// ------------------------------------------------------------------------------------

class FakeObject;
using ObjectPtr = std::shared_ptr<FakeObject>;
// What a member yields: a plain value or another object.
using Value = std::variant<Variant, ObjectPtr>;
using Member = std::function<Value(std::span<const Variant> args)>;

// An automation object answering late-bound names (case-insensitive, as automation is).
class FakeObject {
  public:
    FakeObject& set(std::string_view name, Value value);   // a property or method returning a fixed value
    FakeObject& on(std::string_view name, Member member);  // a member computed from its arguments
    // A member that fails with the platform error code `code` (an HRESULT), as a server's exception does.
    FakeObject& fail(std::string_view name, std::uint32_t code);
    // "Count" and "Item"(index from 0) over the given elements; an index outside yields an empty value.
    static ObjectPtr collection(std::vector<ObjectPtr> items);

    const std::map<std::string, Variant>& puts() const { return puts_; }  // properties written, by name
    std::vector<std::string> calls;                                       // member names used, in order

  private:
    friend class FakeHost;
    std::map<std::string, Member> members_;          // lower-case names
    std::map<std::string, std::uint32_t> failures_;  // lower-case names -> error code
    std::map<std::string, Variant> puts_;
};

// ---- internet fixtures
// --------------------------------------------------------------------------------------

struct FakeResponse {
    bool openFails = false;  // InternetOpenUrl fails (refused connection, bad address)
    std::uint32_t status = 200;
    std::optional<std::uint32_t> contentLength;
    std::vector<std::string> chunks;       // the body, delivered at most one chunk per read
    std::optional<std::size_t> failAfter;  // a read fails once this many body bytes were delivered
    // Runs after each read that delivered bytes, with the body bytes delivered so far (e.g. to let time pass
    // or to close the window mid-download). Called on the reading thread, outside the host's lock.
    std::function<void(std::size_t delivered)> onRead;
};

struct UrlOpen {
    InternetHandle internet;
    std::string url;
    std::string headers;
    std::uint32_t flags;
    bool decoding = false;  // content decoding was on for the Internet handle
};

// ---- records
// --------------------------------------------------------------------------------------------------

struct MessageBoxCall {
    std::string text;
    std::uint32_t style;
    std::optional<std::string> title;
};

struct Broadcast {
    std::uint32_t window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::uint32_t timeoutMs;
};

struct ReportRow {
    std::vector<std::string> cells;
    int check = 0;
};

struct TreeNode {
    std::string text;
    TreeItem parent = kNoTreeItem;
};

// The state of one control; which fields mean something depends on its kind.
struct ControlState {
    std::string caption;
    std::vector<std::string> captionWrites;  // every caption written, in order
    bool disabled = false;
    int progress = 0;
    std::vector<int> progressSteps;  // every position set, in order
    int selectedPage = 0;
    std::vector<std::string> lines;                    // list box
    std::vector<std::pair<std::string, int>> columns;  // report list: title, width
    std::vector<ReportRow> rows;                       // report list
    std::vector<TreeNode> items;                       // tree, top-down in order of addition
    std::vector<std::vector<std::string>> grid;        // grid rows, each with its cells
    int currentRow = -1;
    int currentColumn = -1;
};

class FakeHost final : public Window,
                       public Controls,
                       public Dialogs,
                       public Files,
                       public ListDatabase,
                       public Registry,
                       public Processes,
                       public System,
                       public Automation,
                       public Wmi,
                       public Internet,
                       public Threads {
  public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    Host& host() { return host_; }

    // ---- driving the window as a user would (from the test's thread, which is the UI thread) -----------
    // The script runs inside messageLoop(), as the user's session; when it returns the window is closed.
    void setSession(std::function<void()> session) { session_ = std::move(session); }
    void deliver(ControlId control, Event event);  // no effect on a disabled control
    void click(std::string_view controlName);      // by the definition's name, e.g. "按钮1"
    void click(ControlId control);
    void selectPage(int page);  // selects and delivers the page-change event
    // Events delivered at the next processPendingEvents() of a running routine (a click during a run).
    void queueEvent(ControlId control, Event event);
    void advance(std::uint32_t ms);  // virtual time; timers tick on the way
    void close();                    // the user closes the main window

    // ---- inspection -------------------------------------------------------------------------------------
    ControlState control(ControlId id) const;  // a copy, safe while a worker runs
    ControlState control(std::string_view name) const;
    std::vector<MessageBoxCall> messageBoxes() const;
    std::vector<RunRequest> processRuns() const;
    std::vector<Broadcast> broadcasts() const;
    std::vector<std::string> registryWrites() const;  // "path=text", in order
    std::optional<std::string> registryValue(std::string_view path) const;
    std::vector<std::string> wmiQueries() const;     // "Class:Prop1,Prop2"
    std::vector<std::string> wmiPrefetches() const;  // the same form, as announced by prefetch()
    std::vector<UrlOpen> urlOpens() const;
    std::vector<std::pair<std::string, std::uint32_t>> internetOpens() const;  // agent, access type
    std::set<InternetHandle> openInternetHandles() const;
    std::size_t liveObjects() const;
    int pendingEventPumps() const { return pumps_; }
    std::optional<int> exitCode() const { return exitCode_; }
    int releaseRuns() const { return releaseRuns_; }
    bool windowShown() const { return shown_; }
    // The window services called, in order ("registerRelease", "showStartWindow", "messageLoop",
    // "endProcess", "release"), with the test's own notes (note()) between them.
    std::vector<std::string> callLog() const;
    void note(std::string_view entry);

    // ---- scripting ----------------------------------------------------------------------------------------
    void answerMessageBoxes(int button) { messageBoxAnswer_ = button; }
    void onMessageBox(std::function<void(const MessageBoxCall&)> hook) { messageBoxHook_ = std::move(hook); }
    void onRun(std::function<RunResult(const RunRequest&)> answer) { runAnswer_ = std::move(answer); }
    void setRegistryValue(std::string_view path, std::string_view text);
    void addObject(std::string_view progId, ObjectPtr object);  // what create(progId) yields
    void setWmiClass(std::string_view className, std::vector<std::map<std::string, Variant>> instances);
    void setResponse(std::string_view url, FakeResponse response);
    void setConnectedFlags(std::uint32_t flags) { connectedFlags_ = flags; }
    void setEnvironment(std::string_view name, std::string_view value);
    void setTrust(std::string_view path, std::uint32_t code);
    void setAttributes(std::string_view path, std::uint32_t attributes);  // 1 read-only: deletes fail
    void setTickCount(std::uint32_t ms) {
        std::lock_guard lock(mu_);
        ticks_ = ms;
    }
    // The named call (e.g. "deleteFile", "writeText", "openUrl", "create", "start") fails while `when` says
    // so for its first text argument (always, without `when`).
    void failCall(std::string_view call, std::function<bool(std::string_view)> when = {});

    // ---- files --------------------------------------------------------------------------------------------
    std::string root() const { return root_; }
    std::string localPath(std::string_view windowsPath) const;             // "C:\TEMP\a" -> <root>/C/TEMP/a
    void writeFile(std::string_view windowsPath, std::string_view bytes);  // folders made as needed
    std::optional<std::string> readFile(std::string_view windowsPath) const;
    void makeDirectory(std::string_view windowsPath);
    bool held(std::string_view windowsPath) const;  // a file or folder under holdFolder()/holdUnchanged()
    void joinWorkers();

    // ---- the services
    // ---------------------------------------------------------------------------------------
    bool showStartWindow(const WindowDefinition& definition, EventSink& sink) override;
    void messageLoop() override;
    void processPendingEvents() override;
    bool closing() const override { return closing_; }
    void registerRelease(std::function<void()> release) override;
    void endProcess(int exitCode) override;

    std::string caption(ControlId control) override;
    void setCaption(ControlId control, std::string_view text) override;
    bool disabled(ControlId control) override;
    void setDisabled(ControlId control, bool disabled) override;
    int selectedPage(ControlId tab) override;
    void setProgress(ControlId bar, int position) override;
    void listBoxAdd(ControlId list, std::string_view text) override;
    void reportAddColumn(ControlId list, std::string_view title, int width) override;
    int reportColumnCount(ControlId list) override;
    int reportRowCount(ControlId list) override;
    int reportInsertRow(ControlId list, std::string_view firstCell) override;
    void reportSetCell(ControlId list, int row, int column, std::string_view text) override;
    std::string reportCell(ControlId list, int row, int column) override;
    int reportCheckState(ControlId list, int row) override;
    void reportSetCheckState(ControlId list, int row, int state) override;
    void reportDeleteAllRows(ControlId list) override;
    TreeItem treeAddItem(ControlId tree, TreeItem parent, std::string_view text) override;
    int treeItemCount(ControlId tree) override;
    int gridRowCount(ControlId grid) override;
    void setGridRowCount(ControlId grid, int rows) override;
    std::string gridCell(ControlId grid, int row, int column) override;
    void setGridCell(ControlId grid, int row, int column, std::string_view text) override;
    void setGridCurrentCell(ControlId grid, int row, int column) override;
    int gridCurrentRow(ControlId grid) override;

    int messageBox(std::string_view text, std::uint32_t style,
                   std::optional<std::string_view> title) override;

    std::string programFolder() override;
    bool createDirectory(std::string_view path) override;
    bool deleteFile(std::string_view path) override;
    bool fileExists(std::string_view path) override;
    FileNo openForWriting(std::string_view path) override;
    FileNo holdFolder(std::string_view path) override;
    FileNo holdUnchanged(std::string_view path) override;
    bool write(FileNo file, std::span<const std::byte> bytes) override;
    void close(FileNo file) override;
    std::optional<std::string> readAll(std::string_view path) override;
    std::vector<FoundFile> findFiles(std::string_view pattern, std::uint32_t attributeMask) override;
    std::uint32_t verifyTrust(std::string_view path) override;

    bool open(std::string_view path, std::string_view alias) override;
    int recordCount() override;
    bool goToRecord(int record) override;
    std::string field(int field) override;

    std::string readText(RegistryRoot root, std::string_view path, std::string_view defaultText) override;
    bool writeText(RegistryRoot root, std::string_view path, std::string_view text) override;

    RunResult run(const RunRequest& request) override;

    std::uint32_t tickCount() override;
    std::string systemFolder() override;
    std::string expandEnvironment(std::string_view text) override;
    bool broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, std::uint32_t timeoutMs) override;

    std::optional<ObjectId> create(std::string_view progId) override;
    Variant get(ObjectId object, std::string_view name, std::span<const Variant> args) override;
    bool put(ObjectId object, std::string_view name, const Variant& value) override;
    Variant call(ObjectId object, std::string_view name, std::span<const Variant> args) override;
    void release(ObjectId object) override;
    // One code for all threads: the tests use automation from one thread at a time.
    std::uint32_t lastError() const override { return lastError_; }

    std::vector<WmiInstance> instances(std::string_view className,
                                       std::span<const std::string_view> properties) override;
    void prefetch(std::span<const WmiQuery> queries) override;

    bool getConnectedState(std::uint32_t& flags) override;
    InternetHandle open(std::string_view agent, std::uint32_t accessType) override;
    bool setDecoding(InternetHandle internet, bool on) override;
    InternetHandle openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                           std::uint32_t flags) override;
    std::optional<std::uint32_t> statusCode(InternetHandle request) override;
    std::optional<std::uint32_t> contentLength(InternetHandle request) override;
    std::optional<std::size_t> read(InternetHandle request, std::span<std::byte> buffer) override;
    void close(InternetHandle handle) override;

    bool start(std::function<void()> routine) override;
    bool stopRequested() const override { return stop_; }

  private:
    struct Request {
        FakeResponse response;
        std::size_t chunk = 0;
        std::size_t offset = 0;
        std::size_t delivered = 0;
    };

    bool fails(std::string_view call, std::string_view arg = {}) const;
    bool isHeld(const std::string& local) const;  // caller holds mu_
    ControlState& state(ControlId id);            // caller holds mu_
    Variant store(const Value& value);            // caller holds mu_
    Variant invoke(ObjectId object, std::string_view name, std::span<const Variant> args);
    std::optional<std::size_t> readLocked(InternetHandle request, std::span<std::byte> buffer,
                                          std::function<void(std::size_t)>& onRead, std::size_t& delivered);

    mutable std::recursive_mutex mu_;
    Host host_;
    std::string root_;
    const WindowDefinition* definition_ = nullptr;
    EventSink* sink_ = nullptr;
    std::function<void()> session_;
    std::function<void()> release_;
    std::map<ControlId, ControlState> controls_;
    std::vector<std::pair<ControlId, Event>> queued_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> stop_{false};
    bool shown_ = false;
    int pumps_ = 0;
    int releaseRuns_ = 0;
    std::optional<int> exitCode_;
    std::uint32_t ticks_ = 1000;
    std::uint32_t sinceTick_ = 0;

    std::vector<MessageBoxCall> messageBoxes_;
    int messageBoxAnswer_ = 1;
    std::function<void(const MessageBoxCall&)> messageBoxHook_;
    std::map<std::string, std::string> registry_;  // lower-case path -> text
    std::vector<std::string> registryWrites_;
    std::vector<RunRequest> runs_;
    std::function<RunResult(const RunRequest&)> runAnswer_;
    std::vector<Broadcast> broadcasts_;
    std::map<std::string, std::string> environment_;   // upper-case name -> value
    std::map<std::string, std::uint32_t> trust_;       // local path -> code
    std::map<std::string, std::uint32_t> attributes_;  // local path -> attributes
    std::map<std::string, std::vector<std::function<bool(std::string_view)>>> failing_;

    std::map<FileNo, std::string> openFiles_;  // file number -> local path
    std::map<FileNo, std::string> holds_;      // hold number -> local path; while held, no delete or rewrite
    FileNo nextFile_ = 1;
    std::vector<std::vector<std::string>> records_;
    int currentRecord_ = 0;

    std::map<std::string, ObjectPtr> progIds_;  // lower-case
    std::map<ObjectId, ObjectPtr> objects_;
    ObjectId nextObject_ = 1;
    std::atomic<std::uint32_t> lastError_{0};
    std::map<std::string, std::vector<std::map<std::string, Variant>>> wmi_;  // lower-case class, props
    std::vector<std::string> wmiQueries_;
    std::vector<std::string> wmiPrefetches_;

    std::map<std::string, FakeResponse> responses_;
    std::uint32_t connectedFlags_ = 0;
    std::map<InternetHandle, std::optional<Request>> handles_;  // nullopt: an Internet root handle
    std::set<InternetHandle> decoding_;                         // root handles with content decoding on
    InternetHandle nextHandle_ = 0x100;
    std::vector<std::pair<std::string, std::uint32_t>> internetOpens_;
    std::vector<UrlOpen> urlOpens_;

    std::vector<std::thread> workers_;
    std::vector<std::string> callLog_;
};

}  // namespace xl::fake
