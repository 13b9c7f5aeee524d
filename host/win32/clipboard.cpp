// The clipboard: text put there as CF_UNICODETEXT, which every program can paste (Windows makes the ANSI and
// OEM forms from it on request).
#include <windows.h>

#include <cstring>

#include "host/win32/system.h"
#include "host/win32/text.h"
#include "host/win32/unique.h"

namespace xl::win32 {

namespace {

// Open until the scope ends: the clipboard is one for the whole session, and holding it open blocks every
// other program's copy and paste.
class OpenClipboardScope {
  public:
    explicit OpenClipboardScope(HWND owner) noexcept {
        // Another program may hold it open for a moment (a clipboard viewer reading it): a few short tries.
        for (int tries = 0; tries < 10 && !(open_ = ::OpenClipboard(owner) != FALSE); ++tries) ::Sleep(20);
    }
    ~OpenClipboardScope() {
        if (open_) ::CloseClipboard();
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool open() const noexcept { return open_; }

  private:
    bool open_ = false;
};

}  // namespace

bool Win32System::setClipboardText(std::string_view text) {
    const std::wstring wide = widen(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);  // with the terminating NUL
    UniqueGlobalMemory memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) return false;
    void* target = ::GlobalLock(memory.get());
    if (target == nullptr) return false;
    std::memcpy(target, wide.c_str(), bytes);
    ::GlobalUnlock(memory.get());

    // EmptyClipboard makes the window that opened the clipboard its owner, and with no window
    // SetClipboardData may refuse the data: a message-only window of this thread owns it for the moment. The
    // text stays on the clipboard after the window goes.
    UniqueWindow owner(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         ::GetModuleHandleW(nullptr), nullptr));
    if (!owner) return false;
    OpenClipboardScope clipboard(owner.get());
    if (!clipboard.open() || !::EmptyClipboard()) return false;
    if (::SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) return false;
    memory.release();  // the clipboard's now
    return true;
}

}  // namespace xl::win32
