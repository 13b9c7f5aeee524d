/*
 * Plays the Internet service from scripted responses. openUrl copies the response set for the
 * address into a new request handle, and statusCode, contentLength, bytesAvailable and read work
 * on that copy until close. Root and request handles share handles_, where a root has no Request.
 * Calls other than close can be made to fail through failures_, which is asked without holding
 * mu_; a handle can be closed in the meantime, so the request methods look it up again once they
 * have the lock.
 */
#include "host/fake/internet.h"

#include <algorithm>
#include <cstring>

#include "host/fake/failures.h"

namespace xl::fake {

// ---- scripting and inspection

void FakeInternet::setResponse(std::string_view url, FakeResponse response) {
    std::lock_guard lock(mu_);
    // Replaces an earlier response for the same address; requests already open keep the copy they
    // were given.
    responses_[std::string(url)] = std::move(response);
}

void FakeInternet::setConnectedFlags(std::uint32_t flags) {
    std::lock_guard lock(mu_);
    connectedFlags_ = flags;
}

std::vector<UrlOpen> FakeInternet::urlOpens() const {
    std::lock_guard lock(mu_);
    return urlOpens_;
}

std::vector<std::pair<std::string, std::uint32_t>> FakeInternet::opens() const {
    std::lock_guard lock(mu_);
    return opens_;
}

std::set<InternetHandle> FakeInternet::openHandles() const {
    std::lock_guard lock(mu_);
    std::set<InternetHandle> open;
    for (const auto& [h, r] : handles_) open.insert(h);
    return open;
}

// ---- requests

std::optional<std::size_t> FakeInternet::Request::readable() {
    // Checked before the chunks, so a failAfter equal to the body's length makes the read after
    // the last byte fail instead of reporting the end with 0. With chunks of 5 and 2 bytes and
    // failAfter 6, reads into a large buffer give 5, then 1, then nullopt.
    if (response.failAfter && delivered >= *response.failAfter) return std::nullopt;
    // A loop, so that empty chunks are skipped too: a 0 from here must mean the end of the body.
    while (chunk < response.chunks.size() && offset >= response.chunks[chunk].size()) {
        ++chunk;
        offset = 0;
    }
    if (chunk >= response.chunks.size()) return 0;
    std::size_t n = response.chunks[chunk].size() - offset;
    // Cannot wrap below zero: the check at the top has returned unless delivered is less than
    // failAfter.
    if (response.failAfter) n = std::min(n, *response.failAfter - delivered);
    return n;
}

FakeInternet::Request* FakeInternet::requestLocked(InternetHandle handle) {
    auto it = handles_.find(handle);
    // The pointer leads into handles_, so it is good only while mu_ stays held; close erases the
    // entry.
    return it == handles_.end() || !it->second ? nullptr : &*it->second;
}

std::optional<std::string> FakeInternet::urlOf(InternetHandle request) const {
    std::lock_guard lock(mu_);
    auto it = handles_.find(request);
    if (it == handles_.end() || !it->second) return std::nullopt;
    return it->second->url;
}

// ---- the service

bool FakeInternet::getConnectedState(std::uint32_t& flags) {
    if (failures_.fails(HostCall::GetConnectedState)) return false;
    std::lock_guard lock(mu_);
    flags = connectedFlags_;
    return true;
}

InternetHandle FakeInternet::open(std::string_view agent, std::uint32_t accessType) {
    {
        std::lock_guard lock(mu_);
        // Recorded before the failure check, so opens() shows failed attempts as well.
        opens_.emplace_back(std::string(agent), accessType);
    }
    if (failures_.fails(HostCall::InternetOpen, agent)) return 0;
    std::lock_guard lock(mu_);
    // Roots and requests draw on the same counter, so a number names one or the other.
    InternetHandle h = nextHandle_++;
    handles_[h] = std::nullopt;
    return h;
}

bool FakeInternet::setDecoding(InternetHandle internet, bool on) {
    if (failures_.fails(HostCall::SetDecoding)) return false;
    std::lock_guard lock(mu_);
    if (handles_.count(internet) == 0) return false;
    if (on)
        decoding_.insert(internet);
    else
        decoding_.erase(internet);
    return true;
}

InternetHandle FakeInternet::openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                                     std::uint32_t flags) {
    {
        std::lock_guard lock(mu_);
        // Recorded even when the open then fails. The decoding flag is the state at this moment; a
        // later setDecoding does not alter it.
        urlOpens_.push_back(
            {internet, std::string(url), std::string(headers), flags, decoding_.count(internet) > 0});
    }
    if (failures_.fails(HostCall::OpenUrl, url)) return 0;
    std::lock_guard lock(mu_);
    if (handles_.count(internet) == 0) return 0;
    auto it = responses_.find(std::string(url));
    // An address without a script fails just like one scripted to fail; there is no default
    // response.
    if (it == responses_.end() || it->second.openFails) return 0;
    InternetHandle h = nextHandle_++;
    handles_[h] = Request{std::string(url), it->second};
    return h;
}

std::optional<std::uint32_t> FakeInternet::statusCode(InternetHandle request) {
    // The address is fetched first because failures_ is asked about it; a root or unknown handle
    // ends here with nullopt.
    auto url = urlOf(request);
    if (!url || failures_.fails(HostCall::StatusCode, *url)) return std::nullopt;
    std::lock_guard lock(mu_);
    Request* r = requestLocked(request);
    if (r == nullptr) return std::nullopt;
    return r->response.status;
}

std::optional<std::uint32_t> FakeInternet::contentLength(InternetHandle request) {
    auto url = urlOf(request);
    if (!url || failures_.fails(HostCall::ContentLength, *url)) return std::nullopt;
    std::lock_guard lock(mu_);
    Request* r = requestLocked(request);
    if (r == nullptr) return std::nullopt;
    // Also nullopt when the response was scripted without a length: it is not worked out from the
    // chunks.
    return r->response.contentLength;
}

std::optional<std::size_t> FakeInternet::read(InternetHandle request, std::span<std::byte> buffer) {
    auto url = urlOf(request);
    if (!url || failures_.fails(HostCall::Read, *url)) return std::nullopt;
    std::function<void(std::size_t)> onRead;
    std::size_t delivered = 0;
    std::optional<std::size_t> n = readLocked(request, buffer, onRead, delivered);
    // Runs after readLocked has released mu_, so the callback may call close or setResponse; with
    // the lock held that would deadlock. It is skipped at the end of the body.
    if (n && *n > 0 && onRead) onRead(delivered);
    return n;
}

std::optional<std::size_t> FakeInternet::readLocked(InternetHandle request, std::span<std::byte> buffer,
                                                    std::function<void(std::size_t)>& onRead,
                                                    std::size_t& delivered) {
    std::lock_guard lock(mu_);
    Request* r = requestLocked(request);
    if (r == nullptr) return std::nullopt;
    std::optional<std::size_t> readable = r->readable();
    if (!readable || *readable == 0) return readable;
    std::size_t n = std::min(buffer.size(), *readable);
    std::memcpy(buffer.data(), r->response.chunks[r->chunk].data() + r->offset, n);
    r->offset += n;
    r->delivered += n;
    // Copied out under the lock, because the request may be closed before read gets to call it.
    onRead = r->response.onRead;
    delivered = r->delivered;
    return n;
}

std::optional<std::uint32_t> FakeInternet::bytesAvailable(InternetHandle request) {
    auto url = urlOf(request);
    if (!url || failures_.fails(HostCall::BytesAvailable, *url)) return std::nullopt;
    std::lock_guard lock(mu_);
    Request* r = requestLocked(request);
    if (r == nullptr) return std::nullopt;
    std::optional<std::size_t> readable = r->readable();
    if (!readable) return std::nullopt;
    return static_cast<std::uint32_t>(*readable);
}

void FakeInternet::close(InternetHandle handle) {
    std::lock_guard lock(mu_);
    // Erasing an unknown handle does nothing. Closing a root leaves its requests open, so
    // openHandles() still lists them.
    handles_.erase(handle);
    decoding_.erase(handle);
}

}  // namespace xl::fake
