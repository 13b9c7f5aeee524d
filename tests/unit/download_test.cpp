// The download of one patch: the request exactly as sent, the progress texts, and every way it can fail
// without leaving a file or an open handle behind.
#include "patches/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "host/fake/fake_host.h"
#include "window/definition.h"

namespace xl {
namespace {

constexpr std::string_view kUrl = "http://updates.example/pkg/KB123.exe";
constexpr std::string_view kPath = "C:\\TEMP\\KB123.exe";

// Written out on its own, so a change to the program's copy shows here.
constexpr std::string_view kHeaders =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: Mozilla/4.0"
    "(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";

// The window without routines: the download only writes the status label.
struct NoRoutines final : EventSink {
    void deliver(ControlId, Event) noexcept override {}
};

void prepare(fake::FakeHost& host) {
    static NoRoutines none;
    ASSERT_TRUE(host.window().showStartWindow(kWindowDefinition, none));
    host.makeDirectory("C:\\TEMP");
}

DownloadServices servicesOf(fake::FakeHost& fake) {
    return {fake.internet(), fake.files(), fake.system(), fake.controls(), fake.dialogs(), fake.threads()};
}

struct DownloadTest : ::testing::Test {
    fake::FakeHost host;
    ProgramState state;
    DownloadServices services = servicesOf(host);

    DownloadTest() {
        prepare(host);
        host.setTickCount(5000);
        state.g_patchCount = 5;
        state.g_currentPatchNo = 2;
    }
    int download() { return downloadPatchFile(kUrl, kPath, services, state); }
    std::vector<std::string> progress() const { return host.control(ctl::标签_状态).captionWrites; }
};

TEST_F(DownloadTest, SendsTheRequestAsSpecifiedAndSavesTheBodyExactly) {
    std::string part1(20000, 'a'), part2 = std::string(100, '\0') + "tail";
    int reads = 0;
    fake::FakeResponse r{.contentLength = 20104, .chunks = {part1, part2}};
    r.onRead = [&](std::size_t) { ++reads; };
    host.setResponse(kUrl, r);
    EXPECT_EQ(download(), 0);

    EXPECT_EQ(host.readFile(kPath), part1 + part2);
    ASSERT_EQ(host.internetOpens().size(), 1u);
    EXPECT_EQ(host.internetOpens()[0].first, "Agent5000");
    ASSERT_EQ(host.urlOpens().size(), 1u);
    const fake::UrlOpen open = host.urlOpens()[0];
    EXPECT_EQ(open.url, kUrl);
    EXPECT_EQ(open.headers, kHeaders);
    EXPECT_EQ(open.headers.size(), 156u);
    EXPECT_EQ(open.flags, 0x84000100u);
    EXPECT_TRUE(open.decoding);  // a gzip or deflate body arrives decoded: the file is the installer itself
    EXPECT_TRUE(host.openInternetHandles().empty());
    EXPECT_TRUE(host.messageBoxes().empty());
    // One 16384-byte buffer: the 20000-byte chunk takes two reads.
    EXPECT_EQ(reads, 3);
}

TEST_F(DownloadTest, TheProxyBitChoosesTheAccessType) {
    struct Case {
        std::uint32_t flags, access;
    } cases[] = {{0x00, 4}, {0x01, 4}, {0x04, 0}, {0x05, 0}, {0x0B, 4}};
    for (const Case& c : cases) {
        fake::FakeHost h;
        prepare(h);
        h.setConnectedFlags(c.flags);
        h.setResponse(kUrl, {.chunks = {"x"}});
        EXPECT_EQ(downloadPatchFile(kUrl, kPath, servicesOf(h), state), 0);
        ASSERT_EQ(h.internetOpens().size(), 1u);
        EXPECT_EQ(h.internetOpens()[0].second, c.access) << "connection flags " << c.flags;
    }
}

TEST_F(DownloadTest, ProgressShowsRowOfAllRowsDoneTotalAndAverageSpeedAfterEveryChunk) {
    int reads = 0;
    fake::FakeResponse r{.contentLength = 40000,
                         .chunks = {std::string(20000, 'x'), std::string(20000, 'y')}};
    r.onRead = [&](std::size_t) { host.setTickCount(5000 + 100 * static_cast<std::uint32_t>(++reads)); };
    host.setResponse(kUrl, r);
    EXPECT_EQ(download(), 0);
    // The row's text as soon as the server answers, before any of the body.
    EXPECT_EQ(progress(), (std::vector<std::string>{
                              "正在下载第2/5个\r\n已完成:0 KB(共39.1 KB),速度:0 KB/s",
                              "正在下载第2/5个\r\n已完成:16 KB(共39.1 KB),速度:160 KB/s",
                              "正在下载第2/5个\r\n已完成:19.5 KB(共39.1 KB),速度:97 KB/s",
                              "正在下载第2/5个\r\n已完成:35.5 KB(共39.1 KB),速度:118 KB/s",
                              "正在下载第2/5个\r\n已完成:39.1 KB(共39.1 KB),速度:97 KB/s",
                          }));
}

TEST_F(DownloadTest, FastChunksShowTheFirstThenAtMostTenTextsASecondAndTheLast) {
    int reads = 0;
    fake::FakeResponse r{.contentLength = 6 * 16384,
                         .chunks = std::vector<std::string>(6, std::string(16384, 'x'))};
    r.onRead = [&](std::size_t) { host.setTickCount(5000 + 30 * static_cast<std::uint32_t>(++reads)); };
    host.setResponse(kUrl, r);
    EXPECT_EQ(download(), 0);
    // Chunks at 30, 60, ... 180 ms: shown at 30 (the first), 150 (100 ms later) and 180 (the last).
    EXPECT_EQ(progress(), (std::vector<std::string>{
                              "正在下载第2/5个\r\n已完成:0 KB(共96 KB),速度:0 KB/s",
                              "正在下载第2/5个\r\n已完成:16 KB(共96 KB),速度:533 KB/s",
                              "正在下载第2/5个\r\n已完成:80 KB(共96 KB),速度:533 KB/s",
                              "正在下载第2/5个\r\n已完成:96 KB(共96 KB),速度:533 KB/s",
                          }));
}

TEST_F(DownloadTest, AFirstChunkInTheStartMillisecondCountsTenMillisecondsAndNoLengthShowsZero) {
    host.setResponse(kUrl, {.chunks = {std::string(16384, 'x')}});
    EXPECT_EQ(download(), 0);
    // 16384 x 1000 / 1024 / 10 = 1600
    EXPECT_EQ(progress(),
              (std::vector<std::string>{"正在下载第2/5个\r\n已完成:0 KB(共0 KB),速度:0 KB/s",
                                        "正在下载第2/5个\r\n已完成:16 KB(共0 KB),速度:1600 KB/s"}));
}

TEST_F(DownloadTest, AnEmptyBodyGivesAnEmptyFileAndOnlyTheRowsFirstText) {
    host.setResponse(kUrl, {});
    EXPECT_EQ(download(), 0);
    EXPECT_EQ(host.readFile(kPath), "");
    EXPECT_EQ(progress(), (std::vector<std::string>{"正在下载第2/5个\r\n已完成:0 KB(共0 KB),速度:0 KB/s"}));
    EXPECT_TRUE(host.openInternetHandles().empty());
}

// The fake's requests, behind a link that says how much has arrived: each answer of `arrived` in turn (then
// the last one again); the reads' sizes are recorded.
struct SlowLink final : Internet {
    Internet& inner;
    std::vector<std::optional<std::uint32_t>> arrived;
    std::size_t asked = 0;
    std::vector<std::size_t> readSizes;
    SlowLink(Internet& i, std::vector<std::optional<std::uint32_t>> a) : inner(i), arrived(std::move(a)) {}

    std::optional<std::uint32_t> bytesAvailable(InternetHandle) override {
        return arrived[std::min(asked++, arrived.size() - 1)];
    }
    std::function<void()> afterRead;  // e.g. the time a read took
    std::optional<std::size_t> read(InternetHandle r, std::span<std::byte> buffer) override {
        readSizes.push_back(buffer.size());
        std::optional<std::size_t> n = inner.read(r, buffer);
        if (afterRead) afterRead();
        return n;
    }
    bool getConnectedState(std::uint32_t& f) override { return inner.getConnectedState(f); }
    InternetHandle open(std::string_view a, std::uint32_t t) override { return inner.open(a, t); }
    bool setDecoding(InternetHandle h, bool on) override { return inner.setDecoding(h, on); }
    InternetHandle openUrl(InternetHandle h, std::string_view u, std::string_view hd,
                           std::uint32_t f) override {
        return inner.openUrl(h, u, hd, f);
    }
    std::optional<std::uint32_t> statusCode(InternetHandle r) override { return inner.statusCode(r); }
    std::optional<std::uint32_t> contentLength(InternetHandle r) override { return inner.contentLength(r); }
    void close(InternetHandle h) override { inner.close(h); }
};

TEST_F(DownloadTest, EachReadTakesWhatHasArrivedSoTheFiguresMoveOnASlowLink) {
    // 20000 bytes in one piece on the server's side; 1000 of them have arrived at the first look, then 30000
    // are said to be there (a read never asks for more than its buffer), then nothing can be asked, then the
    // body has ended.
    host.setResponse(kUrl, {.contentLength = 20000, .chunks = {std::string(20000, 'x')}});
    SlowLink link(host.internet(), {1000, 30000, std::nullopt, 0});
    DownloadServices slow{link, host.files(), host.system(), host.controls(), host.dialogs(), host.threads()};
    EXPECT_EQ(downloadPatchFile(kUrl, kPath, slow, state), 0);

    EXPECT_EQ(link.readSizes, (std::vector<std::size_t>{1000, 16384, 16384, 16384}));
    EXPECT_EQ(host.readFile(kPath), std::string(20000, 'x'));
    // The first read's 1000 bytes show at once, not only once a whole buffer has come.
    ASSERT_GE(progress().size(), 2u);
    EXPECT_EQ(progress()[0], "正在下载第2/5个\r\n已完成:0 KB(共19.5 KB),速度:0 KB/s");
    EXPECT_EQ(progress()[1], "正在下载第2/5个\r\n已完成:1 KB(共19.5 KB),速度:97 KB/s");
}

TEST_F(DownloadTest, ReadsWholeBuffersWithoutAskingOnlyWhileTheLinkKeepsUp) {
    // 8 KB are said to be there at every look. The first two reads come at once, the third takes 5 s (the
    // link slowed down), the rest at once again.
    host.setResponse(kUrl, {.contentLength = 65536, .chunks = {std::string(65536, 'x')}});
    SlowLink link(host.internet(), {8192});
    const std::vector<std::uint32_t> took = {0, 0, 5000};
    std::size_t reads = 0;
    std::uint32_t now = 5000;
    link.afterRead = [&] {
        now += reads < took.size() ? took[reads] : 0;
        ++reads;
        host.setTickCount(now);
    };
    DownloadServices watched{link,           host.files(),  host.system(), host.controls(),
                             host.dialogs(), host.threads()};
    EXPECT_EQ(downloadPatchFile(kUrl, kPath, watched, state), 0);

    // Asked first, then whole buffers while a buffer comes within the label's pace; after the slow one it
    // asks again, and a link that keeps up again gets whole buffers again.
    EXPECT_EQ(link.readSizes, (std::vector<std::size_t>{8192, 16384, 16384, 8192, 16384, 16384}));
    EXPECT_EQ(link.asked, 2u);
    EXPECT_EQ(host.readFile(kPath), std::string(65536, 'x'));
}

TEST_F(DownloadTest, ASlowLinkIsAskedBeforeEveryRead) {
    // 1 KB a second: each read takes what has arrived, never waits for a whole buffer; a first look that
    // finds a little already there does not count as a fast link.
    host.setResponse(kUrl, {.contentLength = 5000, .chunks = {std::string(5000, 'x')}});
    SlowLink link(host.internet(), {1460, 1000});
    std::uint32_t now = 5000;
    bool first = true;
    link.afterRead = [&] {
        now += first ? 0 : 1000;
        first = false;
        host.setTickCount(now);
    };
    DownloadServices slow{link, host.files(), host.system(), host.controls(), host.dialogs(), host.threads()};
    EXPECT_EQ(downloadPatchFile(kUrl, kPath, slow, state), 0);
    EXPECT_EQ(link.readSizes, (std::vector<std::size_t>{1460, 1000, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(link.asked, link.readSizes.size());
}

TEST_F(DownloadTest, EveryFailureReturnsMinusOneAndLeavesNoFileAndNoHandle) {
    struct Case {
        std::string_view name;
        std::function<void(fake::FakeHost&)> setup;
        std::vector<std::string> boxes;
    };
    auto respond = [](fake::FakeResponse r) { return [r](fake::FakeHost& h) { h.setResponse(kUrl, r); }; };
    const std::vector<Case> cases = {
        {"no Internet handle",
         [](fake::FakeHost& h) {
             h.setResponse(kUrl, {.chunks = {"x"}});
             h.failCall(fake::HostCall::InternetOpen);
         },
         {"Internet连接错误!"}},
        {"address cannot be opened", respond({.openFails = true}), {"不能打开该URL!"}},
        {"404 with an error page",
         respond({.status = 404, .chunks = {"<html>not found</html>"}}),
         {"不能打开该URL!"}},
        {"500", respond({.status = 500, .chunks = {"oops"}}), {"不能打开该URL!"}},
        {"redirect not followed", respond({.status = 302, .chunks = {"moved"}}), {"不能打开该URL!"}},
        {"local file cannot be opened",
         [](fake::FakeHost& h) {
             h.setResponse(kUrl, {.chunks = {"x"}});
             h.failCall(fake::HostCall::OpenForWriting);
         },
         {"不能打开本地的文件!"}},
        {"read fails mid-body", respond({.chunks = {"abc", "def"}, .failAfter = 3}), {}},
        {"body shorter than its length (connection cut)",
         respond({.contentLength = 100, .chunks = {std::string(60, 'x')}}),
         {}},
        {"write fails",
         [](fake::FakeHost& h) {
             h.setResponse(kUrl, {.chunks = {"abc"}});
             h.failCall(fake::HostCall::Write);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeHost h;
        prepare(h);
        c.setup(h);
        EXPECT_EQ(downloadPatchFile(kUrl, kPath, servicesOf(h), state), -1);
        EXPECT_FALSE(h.readFile(kPath).has_value());
        EXPECT_TRUE(h.openInternetHandles().empty());
        std::vector<std::string> shown;
        for (const auto& b : h.messageBoxes()) {
            EXPECT_EQ(b.style, 0u);
            EXPECT_FALSE(b.title);
            shown.push_back(b.text);
        }
        EXPECT_EQ(shown, c.boxes);
    }
}

TEST_F(DownloadTest, ABodyLongerThanItsLengthOrA2xxOtherThan200IsKept) {
    host.setResponse(kUrl, {.status = 203, .contentLength = 2, .chunks = {"abcd"}});
    EXPECT_EQ(download(), 0);
    EXPECT_EQ(host.readFile(kPath), "abcd");
}

TEST_F(DownloadTest, ClosingTheWindowStopsBetweenChunksAndDeletesThePartialFile) {
    int reads = 0;
    fake::FakeResponse r{.contentLength = 3, .chunks = {"a", "b", "c"}};
    r.onRead = [&](std::size_t) {
        if (++reads == 1) host.close();
    };
    host.setResponse(kUrl, r);
    EXPECT_EQ(download(), -1);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(host.readFile(kPath).has_value());
    EXPECT_TRUE(host.openInternetHandles().empty());
    EXPECT_TRUE(host.messageBoxes().empty());
}

}  // namespace
}  // namespace xl
