// The main window, its controls and the message boxes: everything that lives on the user-interface thread.
//
// The window is built from the definition. Every control is a direct child of the main window, placed at its
// definition rectangle plus its parents' offsets (a page's controls sit on the tab control, a group box's
// inside the group box), so GetDlgItem(main, id) finds each control by its 32-bit definition identifier, also
// from another process. Only the selected page's controls are visible. The window class is kWindowClass and
// the title the definition's ("岫灵助手1.0").
//
// Controls may be used from any thread, and every control call is carried out on the user-interface thread.
// A write from another thread is queued and the worker goes on at once; the UI thread applies the writes in
// order (window_calls.cpp). A read from another thread is sent and waits for its answer, and the UI thread
// first applies every queued write, so a worker always reads what it wrote. A message box asked for by a
// worker is shown by the UI thread, owned by the main window; the worker waits for the answer. Once the
// window is gone, control calls do nothing and reads give empty values.
//
// The class's work is spread over one file per job: window_build.cpp (the window and its controls from the
// definition), window_dpi.cpp (fonts and layout at the window's DPI), window_proc.cpp (the window procedure
// and event delivery), message_loop.cpp (the loops and the program's end), window_calls.cpp (calls from
// other threads), controls.cpp, dialogs.cpp, context_menu.cpp, save_dialog.cpp and faults.cpp (the services
// routines call).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

#include <commctrl.h>

#include "app/host.h"
#include "host/win32/dpi.h"
#include "host/win32/unique.h"
#include "host/win32/write_queue.h"

namespace xl::win32 {

class Win32Threads;

inline constexpr wchar_t kWindowClass[] = L"XiulingMainWindow";
inline constexpr wchar_t kDefaultMessageBoxTitle[] = L"岫灵助手";

class UiHost final : public Window, public Controls, public Dialogs {
  public:
    explicit UiHost(Win32Threads& threads) : threads_(threads) {}
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    // Runs once the program is ending, after the release routine and before the process ends; told whether
    // every worker has stopped.
    void setBeforeExit(std::function<void(bool workersEnded)> beforeExit) {
        beforeExit_ = std::move(beforeExit);
    }

    // Window
    // A window that cannot be made is reported here: a message box, then the process ends with -1.
    bool showStartWindow(const WindowDefinition& definition, EventSink& sink) override;
    void messageLoop() override;
    void processPendingEvents() override;
    bool closing() const override { return closing_.load(); }
    void registerRelease(std::function<void()> release) override;
    void endProcess(int exitCode) override;
    // Written to the error log; the first report of the process is also shown in a box, by the UI thread and
    // owned by the main window. Once the program is ending (or the window is gone, for a worker's report)
    // nothing is shown: the line in the log is all.
    void reportFault(std::string_view place, std::string_view reason) noexcept override;

    // Controls
    std::string caption(ControlId control) override;
    void setCaption(ControlId control, std::string_view text) override;
    void setDisabled(ControlId control, bool disabled) override;
    int selectedPage(ControlId tab) override;
    void setProgress(ControlId bar, int position) override;
    void listBoxAdd(ControlId list, std::string_view text) override;
    void reportAddColumn(ControlId list, std::string_view title, int width) override;
    int reportRowCount(ControlId list) override;
    int reportInsertRow(ControlId list, std::string_view firstCell) override;
    void reportSetCell(ControlId list, int row, int column, std::string_view text) override;
    int reportCheckState(ControlId list, int row) override;
    void reportSetCheckState(ControlId list, int row, int state) override;
    void reportDeleteAllRows(ControlId list) override;
    TreeItem treeAddItem(ControlId tree, TreeItem parent, std::string_view text) override;
    std::vector<TreeLine> treeLines(ControlId tree) override;
    int gridRowCount(ControlId grid) override;
    void setGridRowCount(ControlId grid, int rows) override;
    std::string gridCell(ControlId grid, int row, int column) override;
    void setGridCell(ControlId grid, int row, int column, std::string_view text) override;
    void setGridCurrentCell(ControlId grid, int row, int column) override;
    int gridCurrentRow(ControlId grid) override;
    bool checked(ControlId box) override;
    void setChecked(ControlId box, bool on) override;

    // Dialogs
    int messageBox(std::string_view text, std::uint32_t style,
                   std::optional<std::string_view> title) override;
    int popupMenu(std::span<const std::string_view> items) override;  // context_menu.cpp
    std::optional<std::string> saveFileName(std::string_view defaultName,
                                            std::span<const FileType> types) override;  // save_dialog.cpp

    HWND mainWindow() const noexcept { return main_.load(); }

  private:
    struct Control {
        HWND hwnd = nullptr;
        const ControlDef* def = nullptr;
        int page = -1;  // -1: on every page
    };

    // The private messages of the main window.
    static constexpr UINT kRunOnUiMessage = WM_APP + 1;      // lParam: the std::function to run, sent
    static constexpr UINT kApplyWritesMessage = WM_APP + 2;  // posted: queued writes are waiting
    static constexpr DWORD kApplySliceMs =
        30;  // queued writes applied in one go before messages are answered
    static constexpr int kApplyCheckEvery = 8;  // writes between two looks for a message that waits
    static constexpr UINT_PTR kPaintTimer = 1;  // the lists' deferred paint (control timers use their ids)

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(HWND from, int code);
    void onNotify(const NMHDR& header);
    // WM_CONTEXTMENU from a control: the event, with the place its menu is to appear (lParam: the mouse's
    // screen position, or -1 for the keyboard).
    void onContextMenu(const Control& control, LPARAM lParam);
    POINT keyboardMenuPlace(const Control& control) const;
    // Shift+F10 on one of the controls: its context-menu request, made here and the keystroke consumed (not
    // every system's default handling makes it). True when it was one.
    bool contextMenuKeystroke(const MSG& msg);
    void deliver(ControlId control, Event event);
    void dispatch(MSG& msg);

    bool buildStartWindow(const WindowDefinition& definition, EventSink& sink);  // showStartWindow's work
    bool createFonts();
    HFONT fontFor(const ControlDef& def);  // the control's font at the current DPI
    void rescale(int dpi, const RECT* suggested);
    bool createControl(const ControlDef& def);
    void addTreeItem(HWND tree, std::vector<HTREEITEM>& items, TreeItem parent, std::string_view text);
    void showPage(int page);
    void stackControls();
    void samplePageBackground(HWND tab);
    RECT placement(const ControlDef& def) const;
    int pageOf(const ControlDef& def) const;
    const Control* find(ControlId id) const;  // UI thread only
    HWND hwndOf(ControlId id, ControlKind kind) const;
    HWND hwndOf(ControlId id) const;

    // Runs `call` on the user-interface thread and hands back its result; the result's default value when the
    // window is gone. Every write queued before it is applied first.
    template <class F>
    auto onUi(F&& call) -> std::invoke_result_t<F&>;
    bool runOnUi(const std::function<void()>& job);
    // Carries out a control write on the user-interface thread: at once on that thread, otherwise queued (the
    // caller does not wait). `write` must own what it uses.
    void onUiLater(WriteQueue::Write write);
    // onUiLater for a write done a step at a time: `step` runs until it returns true (see WriteQueue).
    void stepsLater(std::function<bool()> step);
    // onUiLater for a write of a state (a position, the current row): a write of the same state still
    // waiting in the queue is dropped. `kind` names the state of the control.
    void onUiLatest(ControlId control, std::uint32_t kind, WriteQueue::Write write);
    void captionLater(ControlId control, std::string_view text);
    // A cell's text of a report list or grid (`kind`), queued from a worker as one of the list's cells.
    void cellLater(ControlId list, ControlKind kind, int row, int column, std::string_view text);
    void applyCaption(ControlId control, const std::string& text);
    void applyQueuedWrites();  // UI thread
    bool onUiThread() const noexcept;

    void showFaultBox(const std::string& reason);  // UI thread

    // Adding a row or setting a cell repaints a list at once (about 4 ms a row under Wine: most of a long
    // run's time, and a worker's rows could outrun the window). So a list box, report list or grid that is
    // written has its redraw turned off, and is painted again with everything new at most every
    // kListPaintMs: at the next pump or wait for a message after that, by a timer when nothing else comes,
    // and always before a box is shown. What is written is in the control at once. UI thread only.
    void deferPaint(HWND list);
    void paintDeferred(bool now);

    Win32Threads& threads_;
    const WindowDefinition* definition_ = nullptr;
    EventSink* sink_ = nullptr;
    std::atomic<HWND> main_{nullptr};
    std::atomic<DWORD> uiThread_{0};
    std::atomic<bool> closing_{false};
    std::atomic<bool> ended_{false};
    std::map<ControlId, Control> controls_;              // UI thread only
    std::map<HWND, ControlId> byHwnd_;                   // UI thread only
    std::map<ControlId, std::vector<HTREEITEM>> trees_;  // tree item id -> handle, UI thread only
    std::vector<HWND> unpainted_;                        // lists with their redraw off, UI thread only
    DWORD lastPaint_ = 0;                                // tick count, UI thread only
    DpiScale scale_;  // the definition's 96-DPI pixels to the window's, set when the window is made
    UniqueFont defaultFont_, linkFont_;
    UniqueBrush pageBrush_;  // the tab control's page background, behind labels and group boxes on a page
    COLORREF pageColour_ = 0;
    std::map<ControlId, UniqueFont> ownFonts_;  // the controls whose definition names a font of their own
    WriteQueue writes_;                         // other threads' control writes, waiting for the UI thread
    std::atomic<bool> faultShown_{false};       // the fault box is shown once per process
    std::optional<POINT> menuPlace_;            // while a context-menu event is delivered; UI thread only
    std::function<void()> release_;
    std::function<void(bool)> beforeExit_;
};

template <class F>
auto UiHost::onUi(F&& call) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        runOnUi([&] { call(); });
    } else {
        R result{};
        runOnUi([&] { result = call(); });
        return result;
    }
}

}  // namespace xl::win32
