/*
 * Plays the main window for a test: showing it stores the program's sink, and clicks, page
 * changes, timer ticks and queued events then reach the program through deliver(). The message
 * loop runs the test's session between two pumps and then closes the window. Ending the process
 * stops and joins the workers before the release routine runs. One mutex guards the recorded
 * state, and callbacks are called outside it because they may come back into this object.
 */
#include "host/fake/window.h"

#include "host/fake/clock.h"
#include "host/fake/controls.h"
#include "host/fake/dialogs.h"
#include "host/fake/failures.h"
#include "host/fake/threads.h"
#include "host/fake/ui_thread.h"

namespace xl::fake {

// ---- driving

void FakeWindow::setSession(std::function<void()> session) {
    std::lock_guard lock(mu_);
    session_ = std::move(session);
}

void FakeWindow::deliver(ControlId control, Event event) {
    EventSink* sink = nullptr;
    {
        std::lock_guard lock(mu_);
        if (sink_ == nullptr || closing_) return;
        sink = sink_;
    }
    // Reached only with a window shown and not closing; the sink is called after the lock is gone,
    // so a handler may itself call click() or note().
    if (parts_.controls.ignoresInput(control)) return;
    sink->deliver(control, event);
}

void FakeWindow::click(std::string_view controlName) {
    click(parts_.controls.idOf(controlName));
}

void FakeWindow::click(ControlId control) {
    // The control changes before the event goes out, so the handler already reads the new state.
    parts_.controls.userClicked(control);
    deliver(control, Event::Click);
}

void FakeWindow::selectPage(int page) {
    parts_.controls.choosePage(page);
    deliver(parts_.controls.tabControl(), Event::PageChanged);
}

void FakeWindow::queueEvent(ControlId control, Event event) {
    std::lock_guard lock(mu_);
    queued_.emplace_back(control, event);
}

void FakeWindow::advance(std::uint32_t ms) {
    // Every timer of the definition ticks at its interval, whichever page is shown.
    std::vector<std::pair<ControlId, std::uint32_t>> timers;
    {
        std::lock_guard lock(mu_);
        if (definition_ != nullptr)
            for (const ControlDef& c : definition_->controls)
                if (c.kind == ControlKind::Timer && c.timerIntervalMs > 0)
                    timers.emplace_back(c.id, static_cast<std::uint32_t>(c.timerIntervalMs));
    }
    // Time moves one millisecond at a time, with a pump before each step, so workers' writes and
    // posted jobs are handled between ticks.
    for (std::uint32_t i = 0; i < ms; ++i) {
        serviceWorkers();
        parts_.clock.tick();
        ++sinceStart_;
        // The phase carries over between calls: with an interval of 100, advance(250) ticks at 100
        // and 200, and a following advance(50) ticks at 300.
        for (auto [id, interval] : timers)
            if (sinceStart_ % interval == 0) deliver(id, Event::Tick);
    }
    // Picks up what the last step's handlers or the workers left behind; advance(0) does just this
    // one pump.
    serviceWorkers();
}

// Only marks the window closed and asks the workers to stop; waiting for them is left to
// joinWorkers() or endProcess().
void FakeWindow::close() {
    closing_ = true;
    parts_.threads.requestStop();
}

void FakeWindow::joinWorkers() {
    parts_.threads.join([this] { serviceWorkers(); });
}

void FakeWindow::serviceWorkers() {
    // Queued control writes go first, so a posted job, such as a message box, runs with them
    // already applied.
    parts_.controls.applyQueued();
    parts_.ui.runPosted();
}

// ---- inspection

int FakeWindow::pendingEventPumps() const {
    std::lock_guard lock(mu_);
    return pumps_;
}

std::optional<int> FakeWindow::exitCode() const {
    std::lock_guard lock(mu_);
    return exitCode_;
}

int FakeWindow::releaseRuns() const {
    std::lock_guard lock(mu_);
    return releaseRuns_;
}

bool FakeWindow::shown() const {
    std::lock_guard lock(mu_);
    return sink_ != nullptr;
}

std::vector<std::string> FakeWindow::callLog() const {
    std::lock_guard lock(mu_);
    return callLog_;
}

void FakeWindow::note(std::string_view entry) {
    std::lock_guard lock(mu_);
    callLog_.emplace_back(entry);
}

std::vector<Fault> FakeWindow::faults() const {
    std::lock_guard lock(mu_);
    return faults_;
}

// ---- the service

bool FakeWindow::showStartWindow(const WindowDefinition& definition, EventSink& sink) {
    note("showStartWindow");
    if (parts_.failures.fails(HostCall::ShowStartWindow)) return false;
    parts_.controls.reset(definition);
    {
        std::lock_guard lock(mu_);
        // Only the address is kept, and advance() reads the timers through it, so the definition
        // must outlive the window's use.
        definition_ = &definition;
        sink_ = &sink;
    }
    // Sent straight to the sink, so neither the closing flag nor a disabled control can hold back
    // the creation event.
    sink.deliver(definition.window.id, Event::Created);
    return true;
}

void FakeWindow::messageLoop() {
    note("messageLoop");
    std::function<void()> session;
    {
        std::lock_guard lock(mu_);
        session = session_;
    }
    serviceWorkers();
    if (session) session();
    serviceWorkers();
    close();
}

void FakeWindow::processPendingEvents() {
    std::vector<std::pair<ControlId, Event>> queued;
    {
        std::lock_guard lock(mu_);
        ++pumps_;
        // Swapped out first, so an event queued by a handler during this delivery waits for the
        // next call.
        queued.swap(queued_);
    }
    serviceWorkers();
    for (auto [id, event] : queued) deliver(id, event);
}

void FakeWindow::registerRelease(std::function<void()> release) {
    note("registerRelease");
    std::lock_guard lock(mu_);
    release_ = std::move(release);
}

void FakeWindow::endProcess(int exitCode) {
    note("endProcess");
    parts_.threads.requestStop();
    // Workers end before the release routine runs, so it never runs beside them; pumping meanwhile
    // answers those waiting for the UI thread.
    joinWorkers();
    std::function<void()> release;
    {
        std::lock_guard lock(mu_);
        if (exitCode_) return;  // the process has ended already
        exitCode_ = exitCode;
        // Taken out under the lock and run after it, since note() and the routine itself may need
        // the same mutex.
        release.swap(release_);
        if (release) ++releaseRuns_;
    }
    if (release) {
        note("release");
        release();
    }
}

void FakeWindow::reportFault(std::string_view place, std::string_view reason) noexcept {
    {
        std::lock_guard lock(mu_);
        faults_.push_back({std::string(place), std::string(reason)});
    }
    // Later faults are only recorded: one box is enough to tell the user, and a failing loop must not bury
    // the screen in boxes.
    if (faultShown_.exchange(true)) return;
    parts_.dialogs.messageBox(std::string(kFaultBoxText) + "\n" + std::string(reason), kFaultBoxStyle);
}

}  // namespace xl::fake
