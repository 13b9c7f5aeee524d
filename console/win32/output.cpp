/*
 * Sends UTF-8 text to a standard handle and answers whether that handle is a console and how wide
 * its window is. writeText picks its path by GetConsoleMode, which succeeds only for a console
 * handle; both paths loop until the whole text is out.
 */
#include "console/win32/output.h"

#include <string>

#include "host/win32/text.h"

namespace xl::console::win32 {

bool writeText(DWORD standardHandle, std::string_view utf8) {
    HANDLE out = ::GetStdHandle(standardHandle);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode)) {
        const std::wstring text = xl::win32::widen(utf8);
        // WriteConsoleW may write less than asked for a long text: the rest follows.
        for (std::size_t done = 0; done < text.size();) {
            // The minimum is taken in size_t before narrowing to DWORD, so a huge rest cannot
            // wrap; 40000 units go as 16384, 16384 and 7232.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
            DWORD written = 0;
            // Success with nothing written counts as failure, or the loop would never end.
            if (!::WriteConsoleW(out, text.data() + done, chunk, &written, nullptr) || written == 0)
                return false;
            done += written;
        }
        return true;
    }
    for (std::size_t done = 0; done < utf8.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(utf8.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(out, utf8.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

bool isConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(standardHandle), &mode) != FALSE;
}

int consoleWidth(DWORD standardHandle) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(standardHandle), &info)) return 80;
    // Both edges are inclusive: columns 0 to 119 make 120.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace xl::console::win32
