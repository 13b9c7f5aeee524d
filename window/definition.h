// The main window and its 21 controls, as one constant table. The host builds the window from it; routines
// address controls by the identifiers below.
#pragma once

#include <array>
#include <string_view>

#include "window/definition_types.h"

namespace xl {

namespace ctl {
// These identifiers tie the control table below to the event bindings, and routines pass them to
// the host. They are neither consecutive nor in table order, so a control is found by searching
// for its identifier, not by computing an index.
inline constexpr ControlId 主窗口 = 0x52010001;
inline constexpr ControlId 超级链接框1 = 0x16010118;
inline constexpr ControlId 时钟1 = 0x160100EA;
inline constexpr ControlId 标签_状态 = 0x160100D9;
inline constexpr ControlId 按钮_检测漏洞 = 0x160100AD;
inline constexpr ControlId 按钮_反选 = 0x160100AC;
inline constexpr ControlId 按钮_全部不选中 = 0x160100AB;
inline constexpr ControlId 按钮_全部选中 = 0x160100AA;
inline constexpr ControlId 列表框_漏洞显示 = 0x160100A9;
inline constexpr ControlId 按钮3 = 0x16010075;
inline constexpr ControlId 标签1 = 0x16010074;
inline constexpr ControlId 分组框1 = 0x16010073;
inline constexpr ControlId 按钮2 = 0x1601005F;
inline constexpr ControlId 高级表格1 = 0x1601005E;
inline constexpr ControlId 进度条1 = 0x1601005D;
inline constexpr ControlId 标签_清理合计 = 0x16010062;
inline constexpr ControlId 按钮1 = 0x16010050;
inline constexpr ControlId 列表框1 = 0x1601004F;
inline constexpr ControlId 树型框1 = 0x16010009;
inline constexpr ControlId 高级选择夹1 = 0x16010008;
inline constexpr ControlId 按钮_恢复 = 0x16010119;
inline constexpr ControlId 选择框_所有用户 = 0x1601011A;
}  // namespace ctl

// Pages of 高级选择夹1, counted from 0.
namespace page {
// Each value is also a position in kPageCaptions: kCleanup = 2 is the page captioned "系统清理".
// Moving a caption means changing these numbers with it.
inline constexpr int kSystemInfo = 0;
inline constexpr int kServices = 1;
inline constexpr int kCleanup = 2;
inline constexpr int kIcons = 3;
inline constexpr int kPatches = 4;
}  // namespace page

// The design-time items of 树型框1 that routines append to.
namespace treeitem {
// The values are positions in kTreeItems, so these two items must stay first and in this order.
inline constexpr int kSystemInfo = 0;    // "系统信息"
inline constexpr int kHardwareInfo = 1;  // "硬件信息"
}  // namespace treeitem

// Used twice below: as the target of the hyperlink label and as the text of the last tree item.
inline constexpr std::string_view kProductAddress = "https://xiuling.example/";

// Only the tab control and 标签1 name a font. Every other control leaves FontSpec at height 0 and so
// gets the host's default.
inline constexpr FontSpec kTabFont{"SimSun", 12, 400, kGb2312Charset};
inline constexpr FontSpec kLabel1Font{"", 19, 400, kGb2312Charset};

// The clean-up grid: the entry, its outcome, and what it would remove or has freed.
inline constexpr std::array<GridColumn, 3> kCleanupColumns{{{"路径", 368}, {"结果", 170}, {"大小", 166}}};

// The minimum client size, 752 by 464, equals the rectangle of 高级选择夹1, so the whole tab control
// fits even at the smallest size.
inline constexpr WindowDef kMainWindow{ctl::主窗口, "岫灵助手1.0", {50, 50, 758, 615}, {0, 0, 752, 464}};

// The table keeps one control to two lines, as a designer reads it.
// clang-format off
constexpr Parent onWindow() { return {ctl::主窗口, -1}; }
// The parent is the tab control itself and p selects the page, so rectangles on every page are
// measured from the tab control's corner, not from below its tab strip.
constexpr Parent onPage(int p) { return {ctl::高级选择夹1, p}; }
// The page stays -1 because only the group box sits on a page; its children reach theirs through
// it. 按钮3 at (576, 88) inside the group at (8, 32) lies at (584, 120) in the tab control.
constexpr Parent inGroup() { return {ctl::分组框1, -1}; }

// In the order of the window definition.
inline constexpr std::array<ControlDef, 21> kControls{{
    {.name = "超级链接框1", .id = ctl::超级链接框1, .kind = ControlKind::HyperlinkLabel, .parent = onWindow(),
     .rect = {416, 8, 256, 16}, .caption = "访问岫灵安全中心", .address = kProductAddress},
    {.name = "时钟1", .id = ctl::时钟1, .kind = ControlKind::Timer, .parent = onPage(page::kPatches),
     .rect = {568, 416, 26, 26}, .timerIntervalMs = 200},
    {.name = "标签_状态", .id = ctl::标签_状态, .kind = ControlKind::Label, .parent = onPage(page::kPatches),
     .rect = {344, 408, 208, 40}},
    {.name = "按钮_检测漏洞", .id = ctl::按钮_检测漏洞, .kind = ControlKind::Button,
     .parent = onPage(page::kPatches), .rect = {616, 408, 100, 40}, .caption = "开始检测"},
    {.name = "按钮_反选", .id = ctl::按钮_反选, .kind = ControlKind::Button, .parent = onPage(page::kPatches),
     .rect = {224, 408, 80, 40}, .caption = "反选"},
    {.name = "按钮_全部不选中", .id = ctl::按钮_全部不选中, .kind = ControlKind::Button,
     .parent = onPage(page::kPatches), .rect = {120, 408, 80, 40}, .caption = "全部不选中"},
    {.name = "按钮_全部选中", .id = ctl::按钮_全部选中, .kind = ControlKind::Button,
     .parent = onPage(page::kPatches), .rect = {16, 408, 80, 40}, .caption = "全部选中"},
    {.name = "列表框_漏洞显示", .id = ctl::列表框_漏洞显示, .kind = ControlKind::ReportList,
     .parent = onPage(page::kPatches), .rect = {8, 32, 712, 360}},
    {.name = "按钮3", .id = ctl::按钮3, .kind = ControlKind::Button, .parent = inGroup(),
     .rect = {576, 88, 144, 24}, .caption = "修复"},
    {.name = "标签1", .id = ctl::标签1, .kind = ControlKind::Label, .parent = inGroup(),
     .rect = {216, 32, 304, 40}, .caption = "如果系统图标显示错误，可以在这里修复", .font = kLabel1Font},
    {.name = "分组框1", .id = ctl::分组框1, .kind = ControlKind::GroupBox, .parent = onPage(page::kIcons),
     .rect = {8, 32, 728, 120}, .caption = "重建图标缓存"},
    {.name = "按钮2", .id = ctl::按钮2, .kind = ControlKind::Button, .parent = onPage(page::kCleanup),
     .rect = {600, 424, 136, 32}, .caption = "开始清理"},
    {.name = "高级表格1", .id = ctl::高级表格1, .kind = ControlKind::Grid, .parent = onPage(page::kCleanup),
     .rect = {8, 32, 728, 384}, .columns = kCleanupColumns},
    {.name = "进度条1", .id = ctl::进度条1, .kind = ControlKind::ProgressBar, .parent = onPage(page::kCleanup),
     .rect = {8, 432, 576, 16}, .rangeMin = 0, .rangeMax = 100},
    // The total the clean-up would free, then freed: between the grid and the progress bar.
    {.name = "标签_清理合计", .id = ctl::标签_清理合计, .kind = ControlKind::Label,
     .parent = onPage(page::kCleanup), .rect = {8, 417, 576, 14}},
    // Every profile's files, not only the desktop user's: in the tab strip beside the link, where it moves
    // nothing of the page.
    {.name = "选择框_所有用户", .id = ctl::选择框_所有用户, .kind = ControlKind::CheckBox,
     .parent = onPage(page::kCleanup), .rect = {680, 8, 68, 16}, .caption = "所有用户"},
    {.name = "按钮1", .id = ctl::按钮1, .kind = ControlKind::Button, .parent = onPage(page::kServices),
     .rect = {616, 424, 128, 32}, .caption = "开始优化"},
    {.name = "列表框1", .id = ctl::列表框1, .kind = ControlKind::ListBox, .parent = onPage(page::kServices),
     .rect = {8, 32, 736, 384}},
    {.name = "按钮_恢复", .id = ctl::按钮_恢复, .kind = ControlKind::Button, .parent = onPage(page::kServices),
     .rect = {480, 424, 128, 32}, .caption = "恢复优化前设置"},
    {.name = "树型框1", .id = ctl::树型框1, .kind = ControlKind::Tree, .parent = onPage(page::kSystemInfo),
     .rect = {8, 24, 736, 432}},
    {.name = "高级选择夹1", .id = ctl::高级选择夹1, .kind = ControlKind::Tab, .parent = onWindow(),
     .rect = {0, 0, 752, 464}, .font = kTabFont},
}};
// clang-format on

inline constexpr std::array<std::string_view, 5> kPageCaptions{"系统信息", "服务优化", "系统清理", "图标设置",
                                                               "漏洞扫描"};

// The second value is the parent's position in this same array: "1.0" hangs under item 2, "软件版本",
// and the last entry under item 4. Inserting or moving an item shifts these numbers and those in
// treeitem.
inline constexpr std::array<TreeItemDef, 6> kTreeItems{{
    {"系统信息", -1},
    {"硬件信息", -1},
    {"软件版本", -1},
    {"1.0", 2},
    {"岫灵安全中心", -1},
    {kProductAddress, 4},
}};

// The definition holds spans over the arrays above rather than copies. Those arrays have static
// storage, so the spans stay valid for as long as the program runs.
inline constexpr WindowDefinition kWindowDefinition{kMainWindow, kControls, kPageCaptions, kTreeItems};

// The definition of one control by identifier; nullptr when there is none.
constexpr const ControlDef* findControl(ControlId id) {
    // Only kControls is searched, so the main window's own identifier gives nullptr as well.
    for (const ControlDef& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

namespace detail {
// Runs at compile time over every pair of controls; one repeated name or identifier is enough to
// fail.
constexpr bool namesAndIdsUnique() {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        // The window is not an entry of kControls, so its identifier needs a comparison of its
        // own.
        if (kControls[i].id == kMainWindow.id) return false;
        for (std::size_t j = i + 1; j < kControls.size(); ++j)
            if (kControls[i].id == kControls[j].id || kControls[i].name == kControls[j].name) return false;
    }
    return true;
}
// False for the main window, which is why parentsExist tests for that separately.
constexpr bool isControl(ControlId id) {
    for (const ControlDef& c : kControls)
        if (c.id == id) return true;
    return false;
}
// Each parent is looked up in the whole table, so a child may stand before its parent: 按钮3 comes
// before 分组框1, and the tab control is the last entry.
constexpr bool parentsExist() {
    for (const ControlDef& c : kControls)
        if (c.parent.id != kMainWindow.id && !isControl(c.parent.id)) return false;
    return true;
}
constexpr bool pagesValid() {
    for (const ControlDef& c : kControls) {
        // Being on the tab control and having a page must go together. onWindow() gives false and
        // -1, which agree; the tab control with page -1, or another parent with page 0, is
        // refused.
        bool onTab = c.parent.id == ctl::高级选择夹1;
        if (onTab != (c.parent.page >= 0)) return false;
        // With five captions, pages 0 to 4 pass and 5 fails. The cast keeps the comparison signed:
        // against an unsigned size, the -1 of controls off the tab would turn into a huge number
        // and be refused.
        if (c.parent.page >= static_cast<int>(kPageCaptions.size())) return false;
    }
    return true;
}
}  // namespace detail

// findControl stops at the first match, so a control with a repeated identifier could not be
// reached through it.
static_assert(detail::namesAndIdsUnique(), "control names and identifiers must be unique");
static_assert(detail::parentsExist(), "every parent must be the window or a control of the definition");
// A new page needs its caption in kPageCaptions before a control can be placed on it, or the build
// stops here.
static_assert(detail::pagesValid(), "exactly the controls on the tab control have a page, and it exists");

}  // namespace xl
