// HTTP from fixtures: a scripted response per address, its body delivered in chunks (at most one chunk per
// read), with every open and every handle recorded.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;

struct FakeResponse {
    bool openFails = false;  // InternetOpenUrl fails (refused connection, bad address)
    std::uint32_t status = 200;
    std::optional<std::uint32_t> contentLength;
    std::vector<std::string> chunks;       // the body, delivered at most one chunk per read
    std::optional<std::size_t> failAfter;  // a read fails once this many body bytes were delivered
    // Runs after each read that delivered bytes, with the body bytes delivered so far (e.g. to let time pass
    // or to close the window mid-download). Called on the reading thread, outside the fake's locks.
    std::function<void(std::size_t delivered)> onRead;
};

struct UrlOpen {
    InternetHandle internet;
    std::string url;
    std::string headers;
    std::uint32_t flags;
    bool decoding = false;  // content decoding was on for the Internet handle
};

class FakeInternet final : public Internet {
  public:
    explicit FakeInternet(const Failures& failures) : failures_(failures) {}

    // ---- scripting and inspection
    void setResponse(std::string_view url, FakeResponse response);
    void setConnectedFlags(std::uint32_t flags);
    std::vector<UrlOpen> urlOpens() const;
    std::vector<std::pair<std::string, std::uint32_t>> opens() const;  // agent, access type
    std::set<InternetHandle> openHandles() const;

    // ---- the service
    bool getConnectedState(std::uint32_t& flags) override;
    InternetHandle open(std::string_view agent, std::uint32_t accessType) override;
    bool setDecoding(InternetHandle internet, bool on) override;
    InternetHandle openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                           std::uint32_t flags) override;
    std::optional<std::uint32_t> statusCode(InternetHandle request) override;
    std::optional<std::uint32_t> contentLength(InternetHandle request) override;
    std::optional<std::size_t> read(InternetHandle request, std::span<std::byte> buffer) override;
    // The rest of the chunk being read (the next chunk once one is used up): what has arrived so far.
    std::optional<std::uint32_t> bytesAvailable(InternetHandle request) override;
    void close(InternetHandle handle) override;

  private:
    struct Request {
        std::string url;
        FakeResponse response;
        std::size_t chunk = 0;
        std::size_t offset = 0;
        std::size_t delivered = 0;
        // Moves past used-up chunks; how many bytes can be read next, nullopt when the read would fail.
        std::optional<std::size_t> readable();
    };

    Request* requestLocked(InternetHandle handle);  // nullptr for a root handle or no handle; holds mu_
    std::optional<std::string> urlOf(InternetHandle request) const;
    std::optional<std::size_t> readLocked(InternetHandle request, std::span<std::byte> buffer,
                                          std::function<void(std::size_t)>& onRead, std::size_t& delivered);

    const Failures& failures_;
    mutable std::mutex mu_;
    std::map<std::string, FakeResponse> responses_;
    std::uint32_t connectedFlags_ = 0;
    std::map<InternetHandle, std::optional<Request>> handles_;  // nullopt: an Internet root handle
    std::set<InternetHandle> decoding_;                         // root handles with content decoding on
    InternetHandle nextHandle_ = 0x100;
    std::vector<std::pair<std::string, std::uint32_t>> opens_;
    std::vector<UrlOpen> urlOpens_;
};

}  // namespace xl::fake
