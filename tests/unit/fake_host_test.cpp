// The fake host is what every routine test stands on: its less obvious behaviours are pinned here.
#include "host/fake/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "window/definition.h"

namespace xl::fake {
namespace {

// Each refusal has its own cause: an attribute, a folder path, and a failure asked for by the
// test. The second file differs from the first only in its attributes, so its successful deletion
// shows that the attribute alone protects the first.
TEST(FakeHost, DeletesFollowWindowsRules) {
    FakeHost fake;
    fake.writeFile("C:\\d\\ro.txt", "x");
    fake.writeFile("C:\\d\\ok.txt", "x");
    fake.setAttributes("C:\\d\\ro.txt", 1);
    Files& files = fake.files();
    EXPECT_FALSE(files.deleteFile("C:\\d\\ro.txt"));  // read-only
    EXPECT_TRUE(files.deleteFile("C:\\d\\ok.txt"));
    EXPECT_FALSE(files.fileExists("C:\\d\\ok.txt"));
    EXPECT_FALSE(files.deleteFile("C:\\d"));  // never a folder
    // The predicate limits the forced failure to paths ending in "x.txt". The file is written
    // afterwards with no attributes set, so it exists and could be deleted: the refusal below
    // comes from the predicate alone.
    fake.failCall(HostCall::DeleteFile, [](std::string_view p) { return p.ends_with("x.txt"); });
    fake.writeFile("C:\\d\\x.txt", "x");
    EXPECT_FALSE(files.deleteFile("C:\\d\\x.txt"));
}

// A name between two percent signs is looked up in any case, and an unknown one stays with its
// signs. In "%NOPE%%TEMP%" the unknown name is copied together with its closing sign, so that sign
// is not taken for the opening of the next name, and "%TEMP%" still becomes "C:\T". A lone percent
// sign is plain text.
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
    for (const Case& c : cases) EXPECT_EQ(fake.system().expandEnvironment(c.in), c.out) << c.in;
}

TEST(FakeHost, HttpResponsesComeInChunksAndCanFailMidway) {
    FakeHost fake;
    fake.setResponse("http://h/a", {.contentLength = 5, .chunks = {"abc", "de"}});
    // The break falls inside the only chunk: of the six bytes four can be read, and the read after
    // them fails.
    fake.setResponse("http://h/cut", {.chunks = {"abcdef"}, .failAfter = 4});
    Internet& net = fake.internet();
    InternetHandle root = net.open("Agent1", 4);
    InternetHandle a = net.openUrl(root, "http://h/a", "H", 0x84000100);
    std::byte buf[16];
    EXPECT_EQ(net.contentLength(a), 5u);
    // The buffer could hold the whole body of five bytes, yet a read hands out one chunk at most:
    // 3, then 2. Zero then means the end of the body, while a broken connection gives nullopt; a
    // download loop has to tell the two apart.
    EXPECT_EQ(net.read(a, buf), 3u);
    EXPECT_EQ(net.read(a, buf), 2u);
    EXPECT_EQ(net.read(a, buf), 0u);
    InternetHandle cut = net.openUrl(root, "http://h/cut", "H", 0);
    EXPECT_EQ(net.read(cut, buf), 4u);
    EXPECT_EQ(net.read(cut, buf), std::nullopt);
    // An address without a response gives the handle 0. The attempt is still recorded, which is
    // why three opens are counted below, but it leaves nothing to close.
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
    Automation& a = fake.automation();
    EXPECT_FALSE(a.create("Other.Object"));
    // Both the class name and the member names are matched in any case: "some.object" finds
    // "Some.Object", and "UPDATES" finds "Updates".
    ObjectId r = *a.create("some.object");
    ObjectId updates = a.get(r, "UPDATES").object;
    EXPECT_EQ(a.get(updates, "Count").integer, 1);
    Variant zero = Variant::ofInt(0);
    // The collection counts from zero, so index 0 is its only element. An index past the end, like
    // an unknown member, answers with an empty value instead of a failure.
    ObjectId first = a.get(updates, "Item", {&zero, 1}).object;
    EXPECT_EQ(a.get(first, "title").text, "KB1");
    Variant nine = Variant::ofInt(9);
    EXPECT_TRUE(a.get(updates, "Item", {&nine, 1}).isEmpty());
    EXPECT_TRUE(a.get(first, "NoSuchMember").isEmpty());
    // The three are the root, the collection and its element; the calls that answered empty added
    // none. The test's own pointers to item and root are still alive when the count reaches zero,
    // so it follows the identifiers handed out and not the lifetime of the C++ objects.
    EXPECT_EQ(fake.liveObjects(), 3u);
    for (ObjectId id : {r, updates, first}) a.release(id);
    EXPECT_EQ(fake.liveObjects(), 0u);
}

// Keeps the events in the order of their delivery, so a test can check the sequence as well as the
// number. As deliver is noexcept, an exception while the list grows would end the program.
struct RecordingSink final : EventSink {
    std::vector<std::pair<ControlId, Event>> events;
    void deliver(ControlId control, Event event) noexcept override { events.emplace_back(control, event); }
};

TEST(FakeHost, TimersTickOnVirtualTimeAndQueuedEventsArriveAtTheNextPump) {
    FakeHost fake;
    RecordingSink sink;
    fake.window().showStartWindow(kWindowDefinition, sink);
    ASSERT_EQ(sink.events.size(), 1u);  // the creation event
    EXPECT_EQ(sink.events[0], std::make_pair(ctl::主窗口, Event::Created));
    // The starting count is read instead of assumed; only the difference matters.
    std::uint32_t before = fake.system().tickCount();
    fake.advance(1000);
    EXPECT_EQ(fake.system().tickCount(), before + 1000);
    // The ticks have been delivered by the time advance returns, with no pump in between. Five in
    // 1000 ms fit an interval of 200 ms.
    EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), std::make_pair(ctl::时钟1, Event::Tick)), 5);

    fake.queueEvent(ctl::按钮1, Event::Click);
    // One creation event and five ticks make six, so the queued click is not among them and no
    // other control has sent anything.
    EXPECT_EQ(sink.events.size(), 6u);  // not before the pump
    fake.window().processPendingEvents();
    EXPECT_EQ(sink.events.back(), std::make_pair(ctl::按钮1, Event::Click));

    fake.controls().setDisabled(ctl::按钮1, true);
    fake.click(ctl::按钮1);
    fake.close();
    // This button was not disabled, so only the closed window can hold its click back. The total
    // of seven below is the earlier six and the queued click; closing the window adds no event
    // either.
    fake.click(ctl::按钮2);
    EXPECT_EQ(sink.events.size(), 7u);  // nothing reaches a disabled control or a closed window
}

// A window of the test's own, named and numbered unlike the program's: the fake must go by what it is handed.
constexpr ControlDef kOwnControls[] = {
    {.name = "确定", .id = 7, .kind = ControlKind::Button, .parent = {100}, .caption = "好"},
    {.name = "页", .id = 8, .kind = ControlKind::Tab, .parent = {100}},
    {.name = "钟", .id = 9, .kind = ControlKind::Timer, .parent = {100}, .timerIntervalMs = 30},
};
// The controls above give 100 as their parent, so the window's number and those entries must
// change together.
constexpr WindowDefinition kOwnWindow{{.id = 100, .title = "试验"}, kOwnControls, {}, {}};

TEST(FakeHost, ControlsAreNamedAndNumberedByTheHandedDefinition) {
    FakeHost fake;
    RecordingSink sink;
    ASSERT_TRUE(fake.window().showStartWindow(kOwnWindow, sink));
    fake.click("确定");
    // No control is named here, yet the event arrives under 8: the fake finds the tab control
    // through the definition.
    fake.selectPage(2);
    // With an interval of 30 ms the timer is due at 30 and at 60, and the tick due exactly at the
    // end of the span is still delivered.
    fake.advance(60);
    EXPECT_EQ(sink.events, (std::vector<std::pair<ControlId, Event>>{{100, Event::Created},
                                                                     {7, Event::Click},
                                                                     {8, Event::PageChanged},
                                                                     {9, Event::Tick},
                                                                     {9, Event::Tick}}));
    EXPECT_EQ(fake.control("页").selectedPage, 2);
    EXPECT_EQ(fake.control("确定").caption, "好");
    // The window itself is looked up like a control, with its title as the caption.
    EXPECT_EQ(fake.control(ControlId{100}).caption, "试验");
    // The two kinds of lookup fail differently: an unknown name throws invalid_argument, an
    // unknown number out_of_range.
    EXPECT_THROW(fake.click("按钮1"), std::invalid_argument);  // the program's own name: not in this window
    EXPECT_THROW(fake.control(ctl::按钮1), std::out_of_range);
}

// Polls `condition` for up to five seconds, without pumping: the caller stands for a busy UI thread.
bool busyUntil(const std::function<bool()>& condition) {
    using namespace std::chrono;
    for (auto end = steady_clock::now() + seconds(5); steady_clock::now() < end;) {
        if (condition()) return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    // A last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

struct ClickRoutine final : EventSink {
    std::function<void()> onClick;
    void deliver(ControlId, Event event) noexcept override {
        // The creation event arrives before the test has set onClick. Calling an empty
        // std::function throws, and from a noexcept method that would end the program, so events
        // other than a click must be passed over.
        if (event == Event::Click) onClick();
    }
};

TEST(FakeHost, AWorkerWritesControlsWhileTheWindowIsBusyAndWaitsOnlyForABoxAnswer) {
    FakeHost fake;
    ClickRoutine routine;
    fake.window().showStartWindow(kWindowDefinition, routine);
    fake.answerMessageBoxes(6);
    std::thread::id boxShownOn;
    fake.onMessageBox([&](const MessageBoxCall&) { boxShownOn = std::this_thread::get_id(); });

    // These are written by the worker while the UI thread polls them. The plain string
    // seenByWorker needs no lock: it is filled before written is set, and the test reads it only
    // after the worker has been joined.
    std::atomic<bool> written = false, asking = false;
    std::atomic<int> answer = -1;
    std::string seenByWorker;
    std::vector<std::string> expected;
    for (int i = 1; i <= 50; ++i) expected.push_back(std::to_string(i));
    bool writesEndedWhileBusy = false, boxWaitedForThePump = false;
    std::vector<std::string> writesSeenWhileBusy;
    routine.onClick = [&] {
        // The UI thread stays in this routine until the worker is through with its writes.
        fake.threads().start([&] {
            for (const std::string& text : expected) fake.controls().setCaption(ctl::标签_状态, text);
            seenByWorker = fake.controls().caption(ctl::标签_状态);  // its own writes, seen before any pump
            written = true;
            asking = true;
            // This call holds the worker until the box has been answered, so answer stays -1 for
            // as long as nothing pumps.
            answer = fake.dialogs().messageBox("继续?", 4);
        });
        writesEndedWhileBusy = busyUntil([&] { return written.load(); });
        // Copied while the routine is still running, before anything has pumped, so the list shows
        // what had reached the control by then.
        writesSeenWhileBusy = fake.control(ctl::标签_状态).captionWrites;
        busyUntil([&] { return asking.load(); });
        // asking is set just before the box is asked for, so the worker gets a moment to reach the
        // call. A box that did not wait for the pump would show up in the check below.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        boxWaitedForThePump = answer == -1 && fake.messageBoxes().empty();
    };
    // The click runs the routine on this thread and returns when it ends, with the worker still
    // waiting for its answer.
    fake.click(ctl::按钮1);
    fake.joinWorkers();  // pumps: the box is shown and answered here

    EXPECT_TRUE(writesEndedWhileBusy);
    EXPECT_EQ(seenByWorker, "50");
    EXPECT_EQ(writesSeenWhileBusy, expected);  // all of them, in order
    EXPECT_TRUE(boxWaitedForThePump);
    EXPECT_EQ(answer, 6);
    ASSERT_EQ(fake.messageBoxes().size(), 1u);
    // The worker asked for the box, but it was shown on the thread that pumps.
    EXPECT_EQ(boxShownOn, std::this_thread::get_id());
}

TEST(FakeHost, FaultsAreAllRecordedAndTheFirstIsShownInOneBox) {
    FakeHost fake;
    fake.threads().start([&] { fake.window().reportFault("installCheckedPatches", "磁盘已满"); });
    // Joined before the second report, so the order of the two faults is fixed.
    fake.joinWorkers();
    fake.window().reportFault("onScanButtonClick", "bad index");
    EXPECT_EQ(fake.window().faults(), (std::vector<Fault>{{"installCheckedPatches", "磁盘已满"},
                                                          {"onScanButtonClick", "bad index"}}));
    const auto boxes = fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows a fixed first line and the reason; the place of the fault is found only in the
    // recorded list.
    EXPECT_EQ(boxes[0].text, "程序内部错误\n磁盘已满");
    EXPECT_EQ(boxes[0].style, 16u);
    EXPECT_EQ(boxes[0].title, std::nullopt);
}

TEST(FakeHost, RegistryKeepsTypedValuesInEachRoot) {
    FakeHost fake;
    FakeRegistry& reg = fake.registry();
    constexpr auto kUser = RegistryRoot::CurrentUser;
    constexpr auto kMachine = RegistryRoot::LocalMachine;
    reg.set(kMachine, "Software\\X\\Size", regDword(48));
    reg.set(kMachine, "Software\\X\\Max", regDword(0xFFFFFFFF));
    // The length is given because the first byte is zero: built from the bare literal, the string
    // would end there and be empty.
    reg.set(kMachine, "Software\\X\\Blob", {3, std::string("\0\xFF", 2)});
    reg.set(kMachine, "Software\\X\\Path", regText("%TEMP%", 2));
    reg.set(kUser, "Software\\X\\Size", regText("32"));
    struct Case {
        RegistryRoot root;
        std::string_view path, text;
    } cases[] = {
        {kMachine, "Software\\X\\Size", "48"},  // a REG_DWORD as its decimal
        {kMachine, "Software\\X\\Max", "4294967295"},
        {kMachine, "SOFTWARE\\x\\size", "48"},      // names match in any case
        {kUser, "Software\\X\\Size", "32"},         // each root its own
        {kMachine, "Software\\X\\Blob", "-"},       // no text form
        {kMachine, "Software\\X\\Path", "%TEMP%"},  // REG_EXPAND_SZ as stored
        {kUser, "Software\\X\\Path", "-"},
        {kMachine, "Size", "-"},  // no key
    };
    // The fallback "-" comes back for a missing value, a missing key and a value without a text
    // form alike.
    for (const Case& c : cases) EXPECT_EQ(reg.readText(c.root, c.path, "-"), c.text) << c.path;

    const RegistryValue binary{3, std::string("\0\xFF", 2)};
    EXPECT_EQ(reg.readValue(kMachine, "Software\\X\\Blob"), binary);
    EXPECT_TRUE(reg.writeValue(kUser, "Software\\Y\\New", binary));  // the key is made
    EXPECT_EQ(reg.readValue(kUser, "software\\y\\NEW"), binary);
    EXPECT_TRUE(reg.writeText(kMachine, "Software\\X\\size", "7"));  // replaces the REG_DWORD
    EXPECT_EQ(reg.readValue(kMachine, "Software\\X\\Size"), regText("7"));

    // The key is found in any case and with a closing backslash. "Size" keeps the spelling of its
    // first writing, although the text that replaced it was written under "size".
    EXPECT_EQ(reg.valueNames(kMachine, "software\\x\\"),
              (std::vector<std::string>{"Blob", "Max", "Path", "Size"}));  // in name order, as written
    EXPECT_EQ(reg.valueNames(kUser, "Software\\X"), std::vector<std::string>{"Size"});
    EXPECT_TRUE(reg.valueNames(kMachine, "Software").empty());  // values of the key itself only
    EXPECT_TRUE(reg.valueNames(kMachine, "Software\\None").empty());
}

TEST(FakeHost, BytesAvailableAreWhatIsLeftOfTheArrivedChunk) {
    FakeHost fake;
    fake.setResponse("http://h/a", {.chunks = {"abc", "", "de"}});
    fake.setResponse("http://h/cut", {.chunks = {"abcdef"}, .failAfter = 4});
    Internet& net = fake.internet();
    InternetHandle root = net.open("A", 0);
    InternetHandle a = net.openUrl(root, "http://h/a", "", 0);
    std::byte two[2], many[16];
    // Asking takes nothing from the body: the two bytes read next are the first of these three.
    EXPECT_EQ(net.bytesAvailable(a), 3u);
    EXPECT_EQ(net.read(a, two), 2u);
    EXPECT_EQ(net.bytesAvailable(a), 1u);
    // Two bytes fit, but only one is left of the chunk: a read does not go on into the next one.
    EXPECT_EQ(net.read(a, two), 1u);
    EXPECT_EQ(net.bytesAvailable(a), 2u);  // the next chunk, past an empty one
    EXPECT_EQ(net.read(a, many), 2u);
    EXPECT_EQ(net.bytesAvailable(a), 0u);  // the end of the body
    InternetHandle cut = net.openUrl(root, "http://h/cut", "", 0);
    EXPECT_EQ(net.bytesAvailable(cut), 4u);  // up to where the connection breaks
    EXPECT_EQ(net.read(cut, many), 4u);
    // Once the connection has broken the answer is nullopt, unlike the 0 at a regular end.
    EXPECT_EQ(net.bytesAvailable(cut), std::nullopt);
    EXPECT_EQ(net.bytesAvailable(root), std::nullopt);  // not a request
}

}  // namespace
}  // namespace xl::fake
