#include "patches/selection.h"

#include "window/definition.h"

namespace xl {

namespace {

constexpr ControlId kList = ctl::列表框_漏洞显示;

struct Column {
    std::string_view title;
    int width;
};
constexpr Column kColumns[] = {{"漏洞名称", 200}, {"详细信息", 300}, {"大小", 100}, {"下载地址", 400}};

// Only the state 1 counts as checked; anything else a list may report is unchecked.
constexpr int kChecked = 1;

template <class NewState>
void setEveryRow(Controls& controls, NewState newState) {
    int n = controls.reportRowCount(kList);
    for (int row = 0; row < n; ++row) controls.reportSetCheckState(kList, row, newState(row));
}

void setCaptionIfChanged(Controls& controls, std::string_view caption) {
    // Rewriting an unchanged caption every 200 ms would only make the button flicker.
    if (controls.caption(ctl::按钮_检测漏洞) != caption) controls.setCaption(ctl::按钮_检测漏洞, caption);
}

}  // namespace

void onTabChanged(Controls& controls, ProgramState& state) {
    if (controls.selectedPage(ctl::高级选择夹1) != page::kPatches) return;
    // The columns are set up once; selecting the page again must not append a second set.
    if (state.patchColumnsReady) return;
    for (const Column& c : kColumns) controls.reportAddColumn(kList, c.title, c.width);
    state.patchColumnsReady = true;
}

void onSelectAllClick(Controls& controls) {
    setEveryRow(controls, [](int) { return kChecked; });
}

void onSelectNoneClick(Controls& controls) {
    setEveryRow(controls, [](int) { return 0; });
}

void onInvertSelectionClick(Controls& controls) {
    setEveryRow(controls,
                [&controls](int row) { return controls.reportCheckState(kList, row) == kChecked ? 0 : 1; });
}

void onPatchTimer(Controls& controls) {
    int n = controls.reportRowCount(kList);
    bool anyChecked = false;
    for (int row = 0; row < n && !anyChecked; ++row)
        anyChecked = controls.reportCheckState(kList, row) == kChecked;
    setCaptionIfChanged(controls, anyChecked ? "下载并安装" : "检测系统漏洞");
}

}  // namespace xl
