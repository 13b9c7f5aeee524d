/*
 * Routes the host's window events to the program's routines through one constant table. The host
 * calls deliver with a control and an event; findBinding looks the pair up, and the entry's lambda
 * picks out of Program the services and state its routine takes. The lambdas capture nothing, so
 * they are held as plain function pointers and the table can be built and checked at compile time.
 * An event reaches a routine only through its entry here.
 */
#include "window/bindings.h"

#include <array>

#include "app/fault.h"
#include "patches/scan.h"
#include "patches/selection.h"
#include "services/optimise.h"
#include "services/restore.h"
#include "sysinfo/info_page.h"
#include "sysinfo/tree_export.h"
#include "tools/cleanup.h"
#include "tools/icon_repair.h"
#include "window/definition.h"

namespace xl {

// Both empty routines are bound like the others: deliver finds an entry for their events, calls it
// and nothing changes.
void onHyperlinkEvent(int, int, int) {}
void onTreeEvent(int) {}

namespace {

// In the order of the window definition. Each entry hands its routine the services it uses.
constexpr std::array<Binding, 15> kBindings{{
    {ctl::主窗口, Event::Created, "onMainWindowCreated",
     [](Program& p) {
         // The two calls share one binding, so an exception from the first skips the second and is
         // reported under the name "onMainWindowCreated".
         updateRestoreButton(p.host.controls, p.host.files, p.host.system);
         onMainWindowCreated(p.host.controls, p.host.window, p.host.wmi, p.state);
     }},
    {ctl::超级链接框1, Event::SharedFirst, "onHyperlinkEvent", [](Program&) { onHyperlinkEvent(0, 0, 0); }},
    {ctl::时钟1, Event::Tick, "onPatchTimer", [](Program& p) { onPatchTimer(p.host.controls); }},
    {ctl::按钮_检测漏洞, Event::Click, "onScanButtonClick",
     [](Program& p) { onScanButtonClick(p.host, p.state); }},
    {ctl::按钮_反选, Event::Click, "onInvertSelectionClick",
     [](Program& p) { onInvertSelectionClick(p.host.controls); }},
    {ctl::按钮_全部不选中, Event::Click, "onSelectNoneClick",
     [](Program& p) { onSelectNoneClick(p.host.controls); }},
    {ctl::按钮_全部选中, Event::Click, "onSelectAllClick",
     [](Program& p) { onSelectAllClick(p.host.controls); }},
    {ctl::按钮3, Event::Click, "onRepairIconsClick",
     [](Program& p) { onRepairIconsClick(p.host.registry, p.host.system, p.host.dialogs, p.host.profiles); }},
    {ctl::按钮2, Event::Click, "onCleanButtonClick", [](Program& p) { onCleanButtonClick(p.host, p.state); }},
    {ctl::选择框_所有用户, Event::Click, "onAllUsersClick",
     [](Program& p) { onAllUsersClick(p.host, p.state); }},
    {ctl::按钮1, Event::Click, "onOptimiseButtonClick",
     [](Program& p) {
         onOptimiseButtonClick(p.host.controls, p.host.window, p.host.serviceManager, p.host.files,
                               p.host.system, p.host.dialogs, p.state);
     }},
    {ctl::按钮_恢复, Event::Click, "onRestoreButtonClick",
     [](Program& p) {
         onRestoreButtonClick(p.host.controls, p.host.window, p.host.serviceManager, p.host.threads,
                              p.host.files, p.host.system, p.host.dialogs, p.state);
     }},
    {ctl::树型框1, Event::TreeFirst, "onTreeEvent", [](Program&) { onTreeEvent(0); }},
    {ctl::树型框1, Event::ContextMenu, "onInfoTreeContextMenu",
     [](Program& p) { onInfoTreeContextMenu(p.host.controls, p.host.dialogs, p.host.files, p.host.system); }},
    {ctl::高级选择夹1, Event::PageChanged, "onTabChanged",
     [](Program& p) {
         // Both routines run on every page change, whichever page is now shown. If the first
         // throws, the second does not run for that change.
         onTabChanged(p.host.controls, p.state);
         onCleanupPageChanged(p.host, p.state);
     }},
}};

// A control may have several bindings (the tree: its own event and its context menu), one per event.
constexpr bool oneRoutinePerEvent() {
    // Starting j after i compares each pair once and no entry with itself. The two entries of 树型框1
    // pass because their events differ.
    for (std::size_t i = 0; i < kBindings.size(); ++i)
        for (std::size_t j = i + 1; j < kBindings.size(); ++j)
            if (kBindings[i].control == kBindings[j].control && kBindings[i].event == kBindings[j].event)
                return false;
    return true;
}
// findBinding returns the first match, so a second entry for the same pair would never run; the
// build stops instead.
static_assert(oneRoutinePerEvent(), "no event of a control has more than one routine");

}  // namespace

std::span<const Binding> bindings() {
    return kBindings;
}

// The result points into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const Binding* findBinding(ControlId control, Event event) {
    for (const Binding& b : kBindings)
        if (b.control == control && b.event == event) return &b;
    return nullptr;
}

void BoundEvents::deliver(ControlId control, Event event) noexcept {
    const Binding* binding = findBinding(control, event);
    if (binding == nullptr) return;
    try {
        binding->routine(program_);
    } catch (...) {
        // A routine's failure must not unwind into the host's window procedure. The program goes on: this
        // event is over, and the next event runs its routine afresh.
        program_.host.window.reportFault(binding->routineName, currentExceptionText());
    }
}

}  // namespace xl
