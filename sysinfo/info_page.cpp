#include "sysinfo/info_page.h"

#include <array>
#include <string_view>

#include "app/text_rules.h"
#include "sysinfo/hardware_query.h"
#include "window/definition.h"

namespace xl {

namespace {

struct Step {
    int category;
    TreeItem parent;
    // Empty: one item per line of the answer. Otherwise one item, this prefix and the whole answer.
    std::string_view prefix;
    bool single = false;
};

constexpr TreeItem kSystem = treeitem::kSystemInfo;
constexpr TreeItem kHardware = treeitem::kHardwareInfo;

// The query order is the order of the tree's items.
constexpr std::array<Step, 14> kSteps{{
    {1, kSystem, "计算机名：", true},
    {12, kSystem},
    {2, kHardware},
    {3, kHardware},
    {4, kHardware},
    {5, kHardware, "", true},  // a serial number stays one item whatever it holds
    {6, kHardware},
    {7, kHardware},
    {8, kHardware},
    {9, kHardware},
    {10, kHardware, "MAC：", true},
    {11, kHardware},
    {13, kHardware},
    {14, kHardware},
}};

// Tells the WMI service the fourteen queries in the page's order, so that it can run them side by side.
void announceInformationQueries(Wmi& wmi) {
    std::array<int, kSteps.size()> categories{};
    for (std::size_t i = 0; i < kSteps.size(); ++i) categories[i] = kSteps[i].category;
    announceHardwareQueries(wmi, categories);
}

}  // namespace

void onMainWindowCreated(Controls& controls, Window& window, Wmi& wmi, ProgramState& state) {
    // The host may run the fourteen queries side by side; the steps below still take their answers one by
    // one, in order.
    announceInformationQueries(wmi);

    for (const Step& step : kSteps) {
        // One pass of pending events per query keeps the window painted while WMI works.
        window.processPendingEvents();
        if (window.closing()) return;
        const std::string answer = queryHardwareInfo(wmi, step.category);
        if (step.single) {
            controls.treeAddItem(ctl::树型框1, step.parent, std::string(step.prefix) + answer);
            continue;
        }
        state.g_infoLines = text::split(answer, "\r\n");
        for (state.g_infoLineNo = 1; state.g_infoLineNo <= static_cast<int>(state.g_infoLines.size());
             ++state.g_infoLineNo)
            controls.treeAddItem(ctl::树型框1, step.parent,
                                 state.g_infoLines.at(static_cast<std::size_t>(state.g_infoLineNo - 1)));
        state.g_infoLines.clear();
        state.g_infoLineNo = 0;
    }
}

}  // namespace xl
