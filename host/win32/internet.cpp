/*
 * Keeps WinINet handles in a map guarded by a mutex and gives callers plain numbers for them. A
 * session number from open goes into openUrl, which yields a request number for the status, length
 * and read calls. Each call looks its number up under the lock but runs WinINet outside it, so a
 * waiting read holds up neither other threads nor closeAll. Once the stop signal has closed the
 * handles, their numbers give the ordinary failure results.
 */
#include "host/win32/internet.h"

#include <limits>

#include "host/win32/text.h"

namespace xl::win32 {

Win32Internet::Win32Internet(StopSignal& stop) {
    // The callback captures a bare this, so the object must still exist whenever the signal runs
    // it.
    stop.onRequest([this] { closeAll(); });
}

// Null covers both an unknown number and one whose handle closeAll has reset, so callers need a
// single check.
HINTERNET Win32Internet::find(InternetHandle handle) {
    std::lock_guard lock(mu_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

InternetHandle Win32Internet::keep(HINTERNET h) {
    UniqueInternet owned(h);  // closed here if it cannot be kept
    if (!owned) return 0;
    std::lock_guard lock(mu_);
    InternetHandle id = next_;
    handles_.emplace(id, std::move(owned));
    // Numbering starts at 1, which leaves 0 free to mean failure.
    ++next_;
    return id;
}

void Win32Internet::closeAll() {
    std::lock_guard lock(mu_);
    // The numbers stay known, so the owners' own closes later do nothing.
    for (auto& [id, h] : handles_) h.reset();
}

bool Win32Internet::getConnectedState(std::uint32_t& flags) {
    DWORD f = 0;
    BOOL connected = ::InternetGetConnectedState(&f, 0);
    flags = f;
    return connected != FALSE;
}

InternetHandle Win32Internet::open(std::string_view agent, std::uint32_t accessType) {
    // The last 0 leaves out the asynchronous flag; bytesAvailable relies on calls that wait.
    return keep(::InternetOpenW(widen(agent).c_str(), accessType, nullptr, nullptr, 0));
}

bool Win32Internet::setDecoding(InternetHandle internet, bool on) {
    HINTERNET h = find(internet);
    BOOL value = on ? TRUE : FALSE;
    return h != nullptr &&
           ::InternetSetOptionW(h, INTERNET_OPTION_HTTP_DECODING, &value, sizeof value) != FALSE;
}

InternetHandle Win32Internet::openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                                      std::uint32_t flags) {
    HINTERNET h = find(internet);
    if (h == nullptr) return 0;
    std::wstring wideHeaders = widen(headers);
    // The header length counts UTF-16 units, not bytes.
    return keep(::InternetOpenUrlW(h, widen(url).c_str(), wideHeaders.empty() ? nullptr : wideHeaders.c_str(),
                                   static_cast<DWORD>(wideHeaders.size()), flags, 0));
}

std::optional<std::uint32_t> Win32Internet::queryNumber(InternetHandle request, DWORD info) {
    HINTERNET h = find(request);
    if (h == nullptr) return std::nullopt;
    // WinINet takes the size in bytes; index 0 asks for the first matching header.
    DWORD value = 0, size = sizeof value, index = 0;
    if (!::HttpQueryInfoW(h, info | HTTP_QUERY_FLAG_NUMBER, &value, &size, &index)) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> Win32Internet::statusCode(InternetHandle request) {
    return queryNumber(request, HTTP_QUERY_STATUS_CODE);
}

std::optional<std::uint32_t> Win32Internet::contentLength(InternetHandle request) {
    // An encoded body (gzip, deflate) is decoded as it is read: its Content-Length, where the response keeps
    // it, counts the encoded bytes and says nothing about the file's length.
    if (HINTERNET h = find(request)) {
        wchar_t encoding[64] = {};
        DWORD size = sizeof encoding, index = 0;
        // Without a Content-Encoding header the query fails and the length is still reported.
        // "GZIP" gives nullopt, while "Identity" passes because case is ignored.
        if (::HttpQueryInfoW(h, HTTP_QUERY_CONTENT_ENCODING, encoding, &size, &index) &&
            ::lstrcmpiW(encoding, L"identity") != 0)
            return std::nullopt;
    }
    return queryNumber(request, HTTP_QUERY_CONTENT_LENGTH);
}

std::optional<std::size_t> Win32Internet::read(InternetHandle request, std::span<std::byte> buffer) {
    HINTERNET h = find(request);
    if (h == nullptr) return std::nullopt;
    // Clamped before the cast: a 5 GiB buffer would otherwise wrap to a 1 GiB request.
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
    DWORD got = 0;
    if (!::InternetReadFile(h, buffer.data(), want, &got)) return std::nullopt;
    // Success with 0 bytes marks the end of the body, while nullopt means failure.
    return got;
}

std::optional<std::uint32_t> Win32Internet::bytesAvailable(InternetHandle request) {
    HINTERNET h = find(request);
    if (h == nullptr) return std::nullopt;
    // Synchronous: waits until some of the body has arrived, or the body has ended (0).
    DWORD available = 0;
    if (!::InternetQueryDataAvailable(h, &available, 0, 0)) return std::nullopt;
    return available;
}

void Win32Internet::close(InternetHandle handle) {
    // Must stay declared above the lock, since locals are destroyed in reverse order.
    UniqueInternet h;  // closed outside the lock, as this scope ends
    std::lock_guard lock(mu_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    h = std::move(it->second);
    handles_.erase(it);
}

}  // namespace xl::win32
