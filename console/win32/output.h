// Text out of the console program: UTF-8 inside, whatever the console's code page.
#pragma once

#include <windows.h>

#include <string_view>

namespace xl::console::win32 {

// To a console window, the text as UTF-16 through WriteConsoleW, so Chinese shows right on any console code
// page; redirected to a file or a pipe, the UTF-8 bytes themselves. False when it cannot be written.
bool writeText(DWORD standardHandle, std::string_view utf8);

// The handle is a console window (not a file or a pipe), and how many columns its window shows (80 when it is
// no console).
bool isConsole(DWORD standardHandle);
int consoleWidth(DWORD standardHandle);

}  // namespace xl::console::win32
