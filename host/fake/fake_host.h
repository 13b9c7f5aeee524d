// The in-memory host for native tests: one complete implementation of every service, one class per service,
// with state a test can inspect and script. Controls keep their captions, rows, check states, tree items and
// cells; message boxes are recorded and answered; the registry keeps typed values in both roots; processes
// are recorded and answered by a script; automation objects and WMI instances come from fixtures; files live
// under a temporary folder with drive letters mapped into it; time is virtual; workers are real threads. Any
// call that can fail on Windows can be told to fail (failCall).
//
// The thread that makes the FakeHost is the user-interface thread (the test's own thread); see window.h and
// controls.h for what that means for workers.
//
// A test reaches each service through its accessor (fake.files().writeFile(...), fake.registry().set(...)),
// which offers the service itself and its scripting and inspection. The shortcuts below are the ones nearly
// every test uses.
#pragma once

#include "app/host.h"
#include "host/fake/automation.h"
#include "host/fake/clock.h"
#include "host/fake/controls.h"
#include "host/fake/database.h"
#include "host/fake/dialogs.h"
#include "host/fake/failures.h"
#include "host/fake/files.h"
#include "host/fake/internet.h"
#include "host/fake/processes.h"
#include "host/fake/profiles.h"
#include "host/fake/registry.h"
#include "host/fake/service_manager.h"
#include "host/fake/system.h"
#include "host/fake/threads.h"
#include "host/fake/ui_thread.h"
#include "host/fake/window.h"
#include "host/fake/wmi.h"

namespace xl::fake {

class FakeHost {
  public:
    FakeHost();
    ~FakeHost();  // asks the workers to stop and waits for them, pumping meanwhile
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    Host& host() { return host_; }

    FakeWindow& window() { return window_; }
    FakeControls& controls() { return controls_; }
    FakeDialogs& dialogs() { return dialogs_; }
    FakeFiles& files() { return files_; }
    FakeDatabase& database() { return database_; }
    FakeRegistry& registry() { return registry_; }
    FakeProcesses& processes() { return processes_; }
    FakeSystem& system() { return system_; }
    FakeAutomation& automation() { return automation_; }
    FakeWmi& wmi() { return wmi_; }
    FakeInternet& internet() { return internet_; }
    FakeThreads& threads() { return threads_; }
    FakeServiceManager& serviceManager() { return serviceManager_; }
    FakeProfiles& profiles() { return profiles_; }

    // The call fails while `when` holds for its text (see HostCall), always without `when`.
    void failCall(HostCall call, Failures::Condition when = {}) { failures_.add(call, std::move(when)); }

    // ---- driving the window as a user would (on the UI thread)
    void setSession(std::function<void()> session) { window_.setSession(std::move(session)); }
    void deliver(ControlId control, Event event) { window_.deliver(control, event); }
    void click(std::string_view controlName) { window_.click(controlName); }
    void click(ControlId control) { window_.click(control); }
    void selectPage(int page) { window_.selectPage(page); }
    void queueEvent(ControlId control, Event event) { window_.queueEvent(control, event); }
    void advance(std::uint32_t ms) { window_.advance(ms); }
    void close() { window_.close(); }
    void joinWorkers() { window_.joinWorkers(); }
    void note(std::string_view entry) { window_.note(entry); }

    // ---- inspection
    ControlState control(ControlId id) const { return controls_.state(id); }
    ControlState control(std::string_view name) const { return controls_.state(controls_.idOf(name)); }
    std::vector<MessageBoxCall> messageBoxes() const { return dialogs_.boxes(); }
    std::vector<RunRequest> processRuns() const { return processes_.runs(); }
    std::vector<Broadcast> broadcasts() const { return system_.broadcasts(); }
    std::vector<std::vector<std::string>> popupMenus() const { return dialogs_.popupMenus(); }
    std::vector<SaveDialogCall> saveDialogs() const { return dialogs_.saveDialogs(); }
    std::optional<std::string> clipboardText() const { return system_.clipboardText(); }
    std::vector<std::string> registryWrites() const { return registry_.textWrites(); }
    // The current user's value as readText reads it; nullopt when missing or not readable as text.
    std::optional<std::string> registryValue(std::string_view path) const;
    std::vector<std::string> wmiQueries() const { return wmi_.queries(); }
    std::vector<std::string> wmiPrefetches() const { return wmi_.prefetches(); }
    std::vector<UrlOpen> urlOpens() const { return internet_.urlOpens(); }
    std::vector<std::pair<std::string, std::uint32_t>> internetOpens() const { return internet_.opens(); }
    std::set<InternetHandle> openInternetHandles() const { return internet_.openHandles(); }
    std::size_t liveObjects() const { return automation_.liveObjects(); }
    int pendingEventPumps() const { return window_.pendingEventPumps(); }
    std::optional<int> exitCode() const { return window_.exitCode(); }
    int releaseRuns() const { return window_.releaseRuns(); }
    bool windowShown() const { return window_.shown(); }
    std::vector<std::string> callLog() const { return window_.callLog(); }
    bool stopRequested() const { return threads_.stopRequested(); }

    // ---- scripting
    void answerMessageBoxes(int button) { dialogs_.answerWith(button); }
    void onMessageBox(std::function<void(const MessageBoxCall&)> hook) { dialogs_.onShow(std::move(hook)); }
    void answerPopupMenus(int choice) { dialogs_.answerMenusWith(choice); }
    void answerSaveDialogs(std::optional<std::string> path) {
        dialogs_.answerSaveDialogsWith(std::move(path));
    }
    void onRun(std::function<RunResult(const RunRequest&)> answer) { processes_.onRun(std::move(answer)); }
    void setRegistryValue(std::string_view path, std::string_view text) {
        registry_.set(RegistryRoot::CurrentUser, path, regText(text));
    }
    void addObject(std::string_view progId, ObjectPtr object) {
        automation_.addObject(progId, std::move(object));
    }
    void setWmiClass(std::string_view className, std::vector<std::map<std::string, Variant>> instances) {
        wmi_.setClass(className, std::move(instances));
    }
    void setResponse(std::string_view url, FakeResponse response) {
        internet_.setResponse(url, std::move(response));
    }
    void setConnectedFlags(std::uint32_t flags) { internet_.setConnectedFlags(flags); }
    void setEnvironment(std::string_view name, std::string_view value) {
        system_.setEnvironment(name, value);
    }
    void setTickCount(std::uint32_t ms) { clock_.set(ms); }
    void setAttributes(std::string_view path, std::uint32_t attributes) {
        files_.setAttributes(path, attributes);
    }

    // ---- files
    const std::string& root() const { return files_.root(); }
    std::string localPath(std::string_view windowsPath) const { return files_.localPath(windowsPath); }
    void writeFile(std::string_view windowsPath, std::string_view bytes) {
        files_.writeFile(windowsPath, bytes);
    }
    std::optional<std::string> readFile(std::string_view windowsPath) const {
        return files_.readFile(windowsPath);
    }
    void makeDirectory(std::string_view windowsPath) { files_.makeDirectory(windowsPath); }
    bool held(std::string_view windowsPath) const { return files_.held(windowsPath); }

  private:
    // Declared in the order they are needed: each part is made after, and destroyed before, what it uses.
    Failures failures_;
    UiThread ui_;
    VirtualClock clock_;
    FakeFiles files_{failures_};
    FakeControls controls_{ui_};
    FakeDialogs dialogs_{failures_, ui_};
    FakeThreads threads_{failures_, ui_};
    FakeWindow window_{{failures_, ui_, clock_, controls_, dialogs_, threads_}};
    FakeDatabase database_{failures_, files_};
    FakeRegistry registry_{failures_};
    FakeProcesses processes_{failures_};
    FakeSystem system_{failures_, clock_};
    FakeAutomation automation_{failures_};
    FakeWmi wmi_{failures_};
    FakeInternet internet_{failures_};
    FakeServiceManager serviceManager_{failures_};
    FakeProfiles profiles_{failures_};
    Host host_{window_, controls_,   dialogs_, files_,    database_, registry_,       processes_,
               system_, automation_, wmi_,     internet_, threads_,  serviceManager_, profiles_};
};

}  // namespace xl::fake
