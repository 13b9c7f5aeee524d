// The fake host is what every routine test stands on: its less obvious behaviours are pinned here.
#include "host/fake/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "window/definition.h"

namespace xl::fake {
namespace {

std::vector<std::string> names(const std::vector<FoundFile>& found) {
    std::vector<std::string> out;
    for (const FoundFile& f : found) out.push_back(f.name);
    return out;
}

TEST(FakeHost, FindFilesMatchesOneFolderWithWildcardsAndTheAttributeMask) {
    FakeHost fake;
    for (const char* name : {"a.txt", "a.txtx", "noext", "x.y.z", "B.TXT", "hidden.txt", "sys.txt"})
        fake.writeFile(std::string("C:\\d\\") + name, "x");
    fake.writeFile("C:\\d\\sub.txt\\inner.txt", "x");  // a folder whose name matches
    fake.setAttributes("C:\\d\\hidden.txt", 2);
    fake.setAttributes("C:\\d\\sys.txt", 4);
    Files& files = fake;
    EXPECT_EQ(names(files.findFiles("C:\\d\\*.txt", 39)),
              (std::vector<std::string>{"B.TXT", "a.txt", "hidden.txt", "sys.txt"}));
    EXPECT_EQ(names(files.findFiles("C:\\d\\*.txt", 32)), (std::vector<std::string>{"B.TXT", "a.txt"}));
    EXPECT_EQ(names(files.findFiles("C:\\d\\*.*", 39)).size(), 7u);  // no folder without 16 in the mask
    EXPECT_EQ(names(files.findFiles("C:\\d\\?oext", 39)), (std::vector<std::string>{"noext"}));
    EXPECT_TRUE(files.findFiles("*.txt", 39).empty());  // no folder part: nothing
    EXPECT_TRUE(files.findFiles("C:\\missing\\*.txt", 39).empty());
}

TEST(FakeHost, DeletesFollowWindowsRules) {
    FakeHost fake;
    fake.writeFile("C:\\d\\ro.txt", "x");
    fake.writeFile("C:\\d\\ok.txt", "x");
    fake.setAttributes("C:\\d\\ro.txt", 1);
    Files& files = fake;
    EXPECT_FALSE(files.deleteFile("C:\\d\\ro.txt"));  // read-only
    EXPECT_TRUE(files.deleteFile("C:\\d\\ok.txt"));
    EXPECT_FALSE(files.fileExists("C:\\d\\ok.txt"));
    EXPECT_FALSE(files.deleteFile("C:\\d"));  // never a folder
    fake.failCall("deleteFile", [](std::string_view p) { return p.ends_with("x.txt"); });
    fake.writeFile("C:\\d\\x.txt", "x");
    EXPECT_FALSE(files.deleteFile("C:\\d\\x.txt"));
}

TEST(FakeHost, ExpandsDefinedEnvironmentNamesOnly) {
    FakeHost fake;
    fake.setEnvironment("TEMP", "C:\\T");
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"%TEMP%\\*.*", "C:\\T\\*.*"},   {"%temp%\\a", "C:\\T\\a"},
        {"%NOPE%\\a", "%NOPE%\\a"},      {"100%", "100%"},
        {"%NOPE%%TEMP%", "%NOPE%C:\\T"}, {"a%b", "a%b"},
    };
    for (const Case& c : cases) EXPECT_EQ(fake.expandEnvironment(c.in), c.out) << c.in;
}

TEST(FakeHost, HttpResponsesComeInChunksAndCanFailMidway) {
    FakeHost fake;
    fake.setResponse("http://h/a", {.contentLength = 5, .chunks = {"abc", "de"}});
    fake.setResponse("http://h/cut", {.chunks = {"abcdef"}, .failAfter = 4});
    Internet& net = fake;
    InternetHandle root = net.open("Agent1", 4);
    InternetHandle a = net.openUrl(root, "http://h/a", "H", 0x84000100);
    std::byte buf[16];
    EXPECT_EQ(net.contentLength(a), 5u);
    EXPECT_EQ(net.read(a, buf), 3u);
    EXPECT_EQ(net.read(a, buf), 2u);
    EXPECT_EQ(net.read(a, buf), 0u);
    InternetHandle cut = net.openUrl(root, "http://h/cut", "H", 0);
    EXPECT_EQ(net.read(cut, buf), 4u);
    EXPECT_EQ(net.read(cut, buf), std::nullopt);
    EXPECT_EQ(net.openUrl(root, "http://h/none", "H", 0), 0u);
    net.close(a);
    net.close(cut);
    net.close(root);
    EXPECT_TRUE(fake.openInternetHandles().empty());
    ASSERT_EQ(fake.urlOpens().size(), 3u);
    EXPECT_EQ(fake.urlOpens()[0].headers, "H");
}

TEST(FakeHost, AutomationObjectsAnswerByNameAndAreCountedUntilReleased) {
    FakeHost fake;
    auto item = std::make_shared<FakeObject>();
    item->set("Title", Variant::ofText("KB1"));
    auto root = std::make_shared<FakeObject>();
    root->set("Updates", FakeObject::collection({item}));
    fake.addObject("Some.Object", root);
    Automation& a = fake;
    EXPECT_FALSE(a.create("Other.Object"));
    ObjectId r = *a.create("some.object");
    ObjectId updates = a.get(r, "UPDATES").object;
    EXPECT_EQ(a.get(updates, "Count").integer, 1);
    Variant zero = Variant::ofInt(0);
    ObjectId first = a.get(updates, "Item", {&zero, 1}).object;
    EXPECT_EQ(a.get(first, "title").text, "KB1");
    Variant nine = Variant::ofInt(9);
    EXPECT_TRUE(a.get(updates, "Item", {&nine, 1}).isEmpty());
    EXPECT_TRUE(a.get(first, "NoSuchMember").isEmpty());
    EXPECT_EQ(fake.liveObjects(), 3u);
    for (ObjectId id : {r, updates, first}) a.release(id);
    EXPECT_EQ(fake.liveObjects(), 0u);
}

struct RecordingSink final : EventSink {
    std::vector<std::pair<ControlId, Event>> events;
    void deliver(ControlId control, Event event) noexcept override { events.emplace_back(control, event); }
};

TEST(FakeHost, TimersTickOnVirtualTimeAndQueuedEventsArriveAtTheNextPump) {
    FakeHost fake;
    RecordingSink sink;
    fake.showStartWindow(kWindowDefinition, sink);
    ASSERT_EQ(sink.events.size(), 1u);  // the creation event
    EXPECT_EQ(sink.events[0], std::make_pair(ctl::主窗口, Event::Created));
    std::uint32_t before = fake.tickCount();
    fake.advance(1000);
    EXPECT_EQ(fake.tickCount(), before + 1000);
    EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), std::make_pair(ctl::时钟1, Event::Tick)), 5);

    fake.queueEvent(ctl::按钮1, Event::Click);
    EXPECT_EQ(sink.events.size(), 6u);  // not before the pump
    fake.processPendingEvents();
    EXPECT_EQ(sink.events.back(), std::make_pair(ctl::按钮1, Event::Click));

    fake.setDisabled(ctl::按钮1, true);
    fake.click(ctl::按钮1);
    fake.close();
    fake.click(ctl::按钮2);
    EXPECT_EQ(sink.events.size(), 7u);  // nothing reaches a disabled control or a closed window
}

}  // namespace
}  // namespace xl::fake
