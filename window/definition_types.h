// The shapes of the window definition: what the host needs to build the main window.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace xl {

using ControlId = std::uint32_t;

enum class ControlKind {
    Window,
    HyperlinkLabel,
    Timer,
    Label,
    Button,
    GroupBox,
    ProgressBar,
    ListBox,
    ReportList,  // report-style list with a check box on every row
    Tree,
    Grid,
    Tab,
    CheckBox,  // a box with its caption beside it; a click turns it over and is the control's Click event
};

// The events the bindings use. SharedFirst: the first event that all controls share; TreeFirst: the tree's
// first event of its own; ContextMenu: the user asks for a control's context menu (a right click on it, or
// the menu key or Shift+F10 while it has the focus).
enum class Event { Created, Click, Tick, PageChanged, SharedFirst, TreeFirst, ContextMenu };

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    constexpr bool operator==(const Rect&) const = default;
};

inline constexpr int kGb2312Charset = 134;

// A font of the definition; height 0 means the host's default font. An empty face with a height means the
// system's default face for the character set.
struct FontSpec {
    std::string_view face;
    int height = 0;  // character height in pixels at 96 DPI
    int weight = 400;
    int charset = kGb2312Charset;
    constexpr bool isDefault() const { return height == 0; }
};

// Where a control sits: on the window, on a page of the tab control, or inside another control (a group box).
struct Parent {
    ControlId id = 0;  // the window, the tab control or the group box
    int page = -1;     // the tab page (0-based) when the parent is the tab control
};

// A column of a grid, with its width in pixels at 96 DPI.
struct GridColumn {
    std::string_view title;
    int width = 0;
};

struct ControlDef {
    std::string_view name;
    ControlId id = 0;
    ControlKind kind = ControlKind::Label;
    Parent parent;
    Rect rect;  // relative to the parent's top-left corner (for a page: the tab control's)
    std::string_view caption;
    FontSpec font;
    int timerIntervalMs = 0;              // timers
    std::string_view address;             // hyperlink label
    int rangeMin = 0;                     // progress bar
    int rangeMax = 0;                     // progress bar
    std::span<const GridColumn> columns;  // grid
};

struct TreeItemDef {
    std::string_view text;
    int parent = -1;  // position of the parent item, -1 for a top-level item
};

struct WindowDef {
    ControlId id = 0;
    std::string_view title;
    Rect outer;  // screen position and outer size
    Rect minClient;
};

struct WindowDefinition {
    WindowDef window;
    std::span<const ControlDef> controls;
    std::span<const std::string_view> pageCaptions;  // the tab control's pages, in order
    std::span<const TreeItemDef> treeItems;          // the tree's design-time items, top-down
};

}  // namespace xl
