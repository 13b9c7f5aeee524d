/*
 * The System service on Windows, holding no data members of its own: each call asks the system
 * afresh, and text goes in and out as UTF-8.
 */
#pragma once

#include "app/host.h"

namespace xl::win32 {

class Win32System final : public System {
  public:
    std::uint32_t tickCount() override;
    std::string systemFolder() override;
    std::string expandEnvironment(std::string_view text) override;
    bool broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, std::uint32_t timeoutMs) override;
    std::string utcTimestamp() override;
    bool setClipboardText(std::string_view text) override;  // clipboard.cpp
};

}  // namespace xl::win32
