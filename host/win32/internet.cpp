#include "host/win32/internet.h"

namespace xl::win32 {

// Not connected to WinINet yet: every call fails as a value (no connection, no handle, no data), which the
// download routine reports as a failed download.
bool Win32Internet::getConnectedState(std::uint32_t& flags) {
    flags = 0;
    return false;
}
InternetHandle Win32Internet::open(std::string_view, std::uint32_t) {
    return 0;
}
bool Win32Internet::setDecoding(InternetHandle, bool) {
    return false;
}
InternetHandle Win32Internet::openUrl(InternetHandle, std::string_view, std::string_view, std::uint32_t) {
    return 0;
}
std::optional<std::uint32_t> Win32Internet::statusCode(InternetHandle) {
    return std::nullopt;
}
std::optional<std::uint32_t> Win32Internet::contentLength(InternetHandle) {
    return std::nullopt;
}
std::optional<std::size_t> Win32Internet::read(InternetHandle, std::span<std::byte>) {
    return std::nullopt;
}
void Win32Internet::close(InternetHandle) {}

}  // namespace xl::win32
