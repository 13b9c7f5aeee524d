// The main window as the user drives it: shown from the definition the program hands over, events delivered
// to the program's sink, virtual time with the definition's timers, the session a test plays inside the
// message loop, the end of the process, and the faults the program reports.
//
// The test's thread is the UI thread. It pumps (applies the workers' queued control writes and shows the
// message boxes they asked for) in processPendingEvents, the message loop, advance() and while it waits for
// workers.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;
class UiThread;
class VirtualClock;
class FakeControls;
class FakeDialogs;
class FakeThreads;

struct Fault {
    std::string place;
    std::string reason;
    bool operator==(const Fault&) const = default;
};

// The box a fault report shows, once per process: this text on its first line, the reason on the second, with
// the error icon and the host's default title.
inline constexpr std::string_view kFaultBoxText = "程序内部错误";
inline constexpr std::uint32_t kFaultBoxStyle = 16;  // MB_ICONERROR

struct WindowParts {
    const Failures& failures;
    UiThread& ui;
    VirtualClock& clock;
    FakeControls& controls;
    FakeDialogs& dialogs;
    FakeThreads& threads;
};

class FakeWindow final : public Window {
  public:
    explicit FakeWindow(const WindowParts& parts) : parts_(parts) {}

    // ---- driving (UI thread)
    // The script runs inside messageLoop(), as the user's session; when it returns the window is closed.
    void setSession(std::function<void()> session);
    void deliver(ControlId control, Event event);  // no effect on a disabled control or a closed window
    void click(std::string_view controlName);      // by the handed definition's name, e.g. "按钮1"
    void click(ControlId control);                 // a check box turns over first, as a user's click turns it
    void selectPage(int page);                     // selects and delivers the page-change event
    // Delivered at the next processPendingEvents() of a running routine (a click during a run).
    void queueEvent(ControlId control, Event event);
    void advance(std::uint32_t ms);  // virtual time; the definition's timers tick on the way
    void close();                    // the user closes the main window
    void joinWorkers();              // waits for the workers, pumping meanwhile

    // ---- inspection
    int pendingEventPumps() const;
    std::optional<int> exitCode() const;
    int releaseRuns() const;
    bool shown() const;
    // The window services called, in order ("registerRelease", "showStartWindow", "messageLoop",
    // "endProcess", "release"), with the test's own notes between them.
    std::vector<std::string> callLog() const;
    void note(std::string_view entry);
    std::vector<Fault> faults() const;  // every report, in order

    // ---- the service
    bool showStartWindow(const WindowDefinition& definition, EventSink& sink) override;
    void messageLoop() override;
    void processPendingEvents() override;
    bool closing() const override { return closing_; }
    void registerRelease(std::function<void()> release) override;
    void endProcess(int exitCode) override;
    void reportFault(std::string_view place, std::string_view reason) noexcept override;

  private:
    void serviceWorkers();  // the part of a pump that workers wait for

    WindowParts parts_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> faultShown_{false};
    mutable std::mutex mu_;
    const WindowDefinition* definition_ = nullptr;
    EventSink* sink_ = nullptr;
    std::function<void()> session_;
    std::function<void()> release_;
    std::vector<std::pair<ControlId, Event>> queued_;
    int pumps_ = 0;
    int releaseRuns_ = 0;
    std::optional<int> exitCode_;
    std::vector<std::string> callLog_;
    std::vector<Fault> faults_;
    std::uint32_t sinceStart_ = 0;  // virtual milliseconds advanced; the timers' phase (UI thread only)
};

}  // namespace xl::fake
