// Fonts and layout at the window's DPI: the definition's 96-DPI pixels become the monitor's, and a move to a
// monitor of another DPI lays everything out again.
#include <windows.h>

#include <commctrl.h>

#include "host/win32/text.h"
#include "host/win32/ui_host.h"

namespace xl::win32 {

namespace {

// lfHeight as LOGFONT has it: negative for a character height, positive for a cell height.
UniqueFont makeFont(int lfHeight, int weight, int charset, std::wstring_view face, bool underline = false) {
    return UniqueFont(::CreateFontW(lfHeight, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE,
                                    static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                    std::wstring(face).c_str()));
}

// The default control font: the Chinese UI face at 9 points with the GB2312 character set, which renders on
// any Windows and under Wine (where SimSun is replaced by an installed Chinese face).
constexpr wchar_t kDefaultFace[] = L"SimSun";
constexpr int kDefaultPoints = 9;

}  // namespace

bool UiHost::createFonts() {
    int height = -::MulDiv(kDefaultPoints, scale_.dpi(), 72);
    defaultFont_ = makeFont(height, FW_NORMAL, GB2312_CHARSET, kDefaultFace);
    linkFont_ = makeFont(height, FW_NORMAL, GB2312_CHARSET, kDefaultFace, true);
    return static_cast<bool>(defaultFont_);
}

HFONT UiHost::fontFor(const ControlDef& def) {
    if (!def.font.isDefault()) {
        // The definition's heights are cell heights: with the face it was designed for (which has no internal
        // leading) they equal the character height, and a substitute face with leading still fits its
        // control.
        UniqueFont own =
            makeFont(scale_(def.font.height), def.font.weight, def.font.charset, widen(def.font.face));
        if (own) return (ownFonts_[def.id] = std::move(own)).get();
    }
    return def.kind == ControlKind::HyperlinkLabel ? linkFont_.get() : defaultFont_.get();
}

// The window moved to a monitor of another DPI (or that monitor's scale changed): every rectangle, font and
// column width is laid out again for the new DPI, and the window takes the rectangle Windows suggests.
void UiHost::rescale(int dpi, const RECT* suggested) {
    HWND main = main_.load();
    if (main == nullptr || dpi <= 0 || dpi == scale_.dpi()) return;
    const DpiScale before = scale_;
    scale_ = DpiScale(dpi);

    // The old fonts stay alive until every control has let go of them.
    UniqueFont oldDefault = std::move(defaultFont_), oldLink = std::move(linkFont_);
    std::map<ControlId, UniqueFont> oldOwn;
    oldOwn.swap(ownFonts_);
    if (!createFonts()) {
        defaultFont_ = std::move(oldDefault);
        linkFont_ = std::move(oldLink);
    }

    if (suggested != nullptr)
        ::SetWindowPos(main, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const auto& [id, c] : controls_) {
        if (c.hwnd == nullptr) continue;
        RECT r = scale_.rect(placement(*c.def));
        ::SetWindowPos(c.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(*c.def)), TRUE);
        if (c.def->kind == ControlKind::ReportList || c.def->kind == ControlKind::Grid) {
            HWND header = reinterpret_cast<HWND>(::SendMessageW(c.hwnd, LVM_GETHEADER, 0, 0));
            int columns =
                header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
            for (int i = 0; i < columns; ++i) {
                int width =
                    static_cast<int>(::SendMessageW(c.hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
                ::SendMessageW(c.hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                               ::MulDiv(width, scale_.dpi(), before.dpi()));
            }
        }
    }
    ::InvalidateRect(main, nullptr, TRUE);
}

}  // namespace xl::win32
