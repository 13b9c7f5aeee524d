/*
 * Serves system calls from values a test can set and read back, without touching the machine.
 * Environment, timestamp, broadcasts and clipboard share one mutex, so the test and its workers
 * may use them at the same time, while the tick count comes straight from the virtual clock. The
 * system folder, expansion, broadcast and clipboard write ask the failure switches first or last,
 * so a test can make them fail.
 */
#include "host/fake/system.h"

#include "host/fake/clock.h"
#include "host/fake/failures.h"
#include "host/fake/wildcard.h"

namespace xl::fake {

FakeSystem::FakeSystem(const Failures& failures, VirtualClock& clock) : failures_(failures), clock_(clock) {
    environment_["TEMP"] = "C:\\Users\\user\\Temp";
    environment_["SYSTEMROOT"] = "C:\\windows";
    environment_["PROGRAMDATA"] = "C:\\ProgramData";
}

void FakeSystem::setUtcTimestamp(std::string_view text) {
    std::lock_guard lock(mu_);
    utcTimestamp_ = text;
}

std::string FakeSystem::utcTimestamp() {
    std::lock_guard lock(mu_);
    return utcTimestamp_;
}

void FakeSystem::setEnvironment(std::string_view name, std::string_view value) {
    std::lock_guard lock(mu_);
    // Stored in upper case and looked up the same way, so "Temp" and "TEMP" are one variable; a
    // later value replaces the earlier one.
    environment_[asciiUpper(name)] = std::string(value);
}

std::vector<Broadcast> FakeSystem::broadcasts() const {
    std::lock_guard lock(mu_);
    return broadcasts_;
}

std::uint32_t FakeSystem::tickCount() {
    return clock_.now();
}

std::string FakeSystem::systemFolder() {
    if (failures_.fails(HostCall::SystemFolder)) return {};
    return "C:\\windows\\system32";
}

std::string FakeSystem::expandEnvironment(std::string_view text) {
    if (failures_.fails(HostCall::ExpandEnvironment, text)) return std::string(text);
    std::lock_guard lock(mu_);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find('%', i);
        // With no opening '%' there is no search for a closing one; either way a lone '%', as in
        // "100%", ends the loop and the rest is copied as it stands.
        std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        auto it = environment_.find(asciiUpper(text.substr(open + 1, close - open - 1)));
        out.append(text.substr(i, open - i));
        if (it != environment_.end()) {
            out += it->second;
            i = close + 1;
        } else {
            out += '%';  // undefined: kept as written; its closing '%' may open the next name
            i = open + 1;
            out.append(text.substr(i, close - i));
            // Resumes on the closing '%' itself: with FOO undefined, "%FOO%TEMP%" gives "%FOO"
            // followed by the value of TEMP.
            i = close;
        }
    }
    out.append(text.substr(i));
    return out;
}

bool FakeSystem::broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam, std::uint32_t timeoutMs) {
    {
        std::lock_guard lock(mu_);
        // Recorded before the failure switch is asked, so a broadcast that reports failure still
        // appears in broadcasts().
        broadcasts_.push_back({window, message, wParam, lParam, timeoutMs});
    }
    return !failures_.fails(HostCall::BroadcastMessage);
}

}  // namespace xl::fake

namespace xl::fake {

std::optional<std::string> FakeSystem::clipboardText() const {
    std::lock_guard lock(mu_);
    return clipboard_;
}

bool FakeSystem::setClipboardText(std::string_view text) {
    if (failures_.fails(HostCall::SetClipboardText)) return false;  // the clipboard keeps what it held
    std::lock_guard lock(mu_);
    clipboard_ = std::string(text);
    return true;
}

}  // namespace xl::fake
