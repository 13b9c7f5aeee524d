// Each failure switch fails its own call and no other: a switch wired to the wrong call would let a routine's
// failure path go untested while its test still passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "host/fake/fake_host.h"
#include "window/definition.h"

namespace xl::fake {
namespace {

// Swallows the window's events, so no program routine runs and makes host calls of its own that
// would blur which call a switch has failed.
struct NoRoutines final : EventSink {
    void deliver(ControlId, Event) noexcept override {}
};

// A machine on which every call below succeeds until it is told to fail.
void furnish(FakeHost& fake) {
    fake.writeFile("C:\\d\\a.txt", "a");
    fake.writeFile("C:\\d\\list.txt", "C:\\d\\a.txt\r\n");
    // The last part of the path is the value's name: "Size" in the key "Software\X", which the
    // ValueNames case lists.
    fake.setRegistryValue("Software\\X\\Size", "32");
    auto object = std::make_shared<FakeObject>();
    // One property serves the get, put and call cases alike.
    object->set("Name", Variant::ofText("x"));
    fake.addObject("Some.Object", object);
    fake.setWmiClass("Win32_X", {{{"Name", Variant::ofText("x")}}});
    fake.setResponse("http://h/a", {.chunks = {"abc"}});
}

// Does not stop when `open` fails: the failed handle goes on into `openUrl`, which then fails too.
// That is why cases built on this list InternetOpen among their needs.
InternetHandle request(FakeHost& fake) {
    Internet& net = fake.internet();
    return net.openUrl(net.open("A", 0), "http://h/a", "", 0);
}

// Turns a failed creation into 0, the value the cases take as no object, so the calls that follow
// fail with it.
ObjectId object(FakeHost& fake) {
    return fake.automation().create("Some.Object").value_or(0);
}

// One host call and a way to try it. All cases of a round run in turn on the same furnished
// machine, so a case must leave in place what later ones rely on, and must close what it opens.
struct Case {
    HostCall call;
    std::function<bool(FakeHost&)> succeeds;  // makes the call once; whether it succeeded
    std::vector<HostCall> needs = {};         // calls made on the way that fail it too
};

// The needs of the cases that go through `request`, where either step failing leaves them without
// a usable request.
constexpr HostCall kRequest[] = {HostCall::InternetOpen, HostCall::OpenUrl};

// The sink and the property names are static so that the lambdas can use them without a capture
// and they last as long as the list, which is built once.
const std::vector<Case>& cases() {
    static NoRoutines none;
    static const std::string_view props[] = {"Name"};
    static const std::vector<Case> all = {
        {HostCall::ShowStartWindow,
         [](FakeHost& f) { return f.window().showStartWindow(kWindowDefinition, none); }},
        {HostCall::MessageBox, [](FakeHost& f) { return f.dialogs().messageBox("x", 0) != 0; }},
        {HostCall::DeleteFile,
         [](FakeHost& f) {
             // Deletes a file of its own, because a.txt is still needed by the cases after it.
             f.writeFile("C:\\d\\gone.txt", "x");
             return f.files().deleteFile("C:\\d\\gone.txt");
         }},
        {HostCall::FileExists, [](FakeHost& f) { return f.files().fileExists("C:\\d\\a.txt"); }},
        {HostCall::OpenForWriting,
         [](FakeHost& f) {
             FileNo n = f.files().openForWriting("C:\\d\\out.txt");
             f.files().close(n);
             return n != 0;
         }},
        {HostCall::Write,
         [](FakeHost& f) {
             FileNo n = f.files().openForWriting("C:\\d\\out.txt");
             const std::byte b[1] = {std::byte{'x'}};
             // Kept in a variable so the file can be closed before the answer is returned.
             bool written = f.files().write(n, b);
             f.files().close(n);
             return written;
         },
         {HostCall::OpenForWriting}},
        {HostCall::HoldFolder,
         [](FakeHost& f) {
             FileNo n = f.files().holdFolder("C:\\d");
             f.files().close(n);
             return n != 0;
         }},
        {HostCall::HoldUnchanged,
         [](FakeHost& f) {
             // Closed at once: later cases read, resolve and check this same file.
             FileNo n = f.files().holdUnchanged("C:\\d\\a.txt");
             f.files().close(n);
             return n != 0;
         }},
        {HostCall::ReadAll, [](FakeHost& f) { return f.files().readAll("C:\\d\\a.txt").has_value(); }},
        {HostCall::ListFolder, [](FakeHost& f) { return f.files().listFolder("C:\\d").has_value(); }},
        {HostCall::Resolve, [](FakeHost& f) { return f.files().resolve("C:\\d\\a.txt").has_value(); }},
        {HostCall::CheckSignature,
         [](FakeHost& f) { return f.files().checkSignature("C:\\d\\a.txt").status == 0; }},
        {HostCall::DatabaseOpen,
         [](FakeHost& f) { return f.database().open("C:\\d\\list.txt", "list"); },
         {HostCall::ReadAll}},
        {HostCall::ReadText,
         [](FakeHost& f) {
             // The default "-" differs from the stored "32", so falling back to it counts as a
             // failure.
             return f.registry().readText(RegistryRoot::CurrentUser, "Software\\X\\Size", "-") == "32";
         }},
        {HostCall::WriteText,
         [](FakeHost& f) {
             // Writes a new name, leaving "Size" at the value that the reading cases expect.
             return f.registry().writeText(RegistryRoot::CurrentUser, "Software\\X\\W", "1");
         }},
        {HostCall::ReadValue,
         [](FakeHost& f) {
             return f.registry().readValue(RegistryRoot::CurrentUser, "Software\\X\\Size").has_value();
         }},
        {HostCall::WriteValue,
         [](FakeHost& f) {
             return f.registry().writeValue(RegistryRoot::LocalMachine, "Software\\X\\V", regDword(1));
         }},
        {HostCall::ValueNames,
         [](FakeHost& f) {
             // An empty list is taken as failure, so the key must hold at least one value; "Size"
             // sees to that.
             return !f.registry().valueNames(RegistryRoot::CurrentUser, "Software\\X").empty();
         }},
        {HostCall::Run, [](FakeHost& f) { return f.processes().run({.commandLine = "sc query"}).started; }},
        {HostCall::SystemFolder, [](FakeHost& f) { return !f.system().systemFolder().empty(); }},
        {HostCall::ExpandEnvironment,
         [](FakeHost& f) { return f.system().expandEnvironment("%TEMP%") != "%TEMP%"; }},
        {HostCall::BroadcastMessage,
         [](FakeHost& f) { return f.system().broadcastMessage(0xFFFF, 0x1A, 0, 0, 100); }},
        {HostCall::SetClipboardText, [](FakeHost& f) { return f.system().setClipboardText("x"); }},
        {HostCall::AutomationCreate, [](FakeHost& f) { return object(f) != 0; }},
        {HostCall::AutomationGet,
         [](FakeHost& f) { return !f.automation().get(object(f), "Name").isEmpty(); },
         {HostCall::AutomationCreate}},
        {HostCall::AutomationPut,
         [](FakeHost& f) { return f.automation().put(object(f), "Name", Variant::ofText("y")); },
         {HostCall::AutomationCreate}},
        {HostCall::AutomationCall,
         [](FakeHost& f) { return !f.automation().call(object(f), "Name").isEmpty(); },
         {HostCall::AutomationCreate}},
        {HostCall::WmiInstances, [](FakeHost& f) { return !f.wmi().instances("Win32_X", props).empty(); }},
        {HostCall::GetConnectedState,
         [](FakeHost& f) {
             std::uint32_t flags = 0;
             return f.internet().getConnectedState(flags);
         }},
        {HostCall::InternetOpen, [](FakeHost& f) { return f.internet().open("A", 0) != 0; }},
        {HostCall::SetDecoding,
         [](FakeHost& f) { return f.internet().setDecoding(f.internet().open("A", 0), true); },
         {HostCall::InternetOpen}},
        {HostCall::OpenUrl, [](FakeHost& f) { return request(f) != 0; }, {HostCall::InternetOpen}},
        {HostCall::StatusCode,
         [](FakeHost& f) { return f.internet().statusCode(request(f)).has_value(); },
         {std::begin(kRequest), std::end(kRequest)}},
        {HostCall::ContentLength,
         [](FakeHost& f) {
             // Replaces the furnished answer, which states no length, since a missing length would
             // look like a failed call. The body stays the same for the cases that follow.
             f.setResponse("http://h/a", {.contentLength = 3, .chunks = {"abc"}});
             return f.internet().contentLength(request(f)).has_value();
         },
         {std::begin(kRequest), std::end(kRequest)}},
        {HostCall::Read,
         [](FakeHost& f) {
             std::byte buffer[8];
             return f.internet().read(request(f), buffer).has_value();
         },
         {std::begin(kRequest), std::end(kRequest)}},
        {HostCall::BytesAvailable,
         [](FakeHost& f) { return f.internet().bytesAvailable(request(f)).has_value(); },
         {std::begin(kRequest), std::end(kRequest)}},
        {HostCall::ThreadStart, [](FakeHost& f) { return f.threads().start([] {}); }},
    };
    return all;
}

// Tries every switch against every call, with a new machine for each switch so that no failure
// carries over.
TEST(FakeHostFailures, EachSwitchFailsItsOwnCallOnly) {
    for (const Case& failing : cases()) {
        FakeHost fake;
        furnish(fake);
        fake.failCall(failing.call);
        for (const Case& c : cases()) {
            // With InternetOpen switched off, StatusCode must fail as well, since it needs a
            // handle; with StatusCode switched off, OpenUrl must still succeed. The comparison
            // works both ways, so a need that is missing from a case and one listed without cause
            // both show up.
            const bool hit = c.call == failing.call ||
                             std::find(c.needs.begin(), c.needs.end(), failing.call) != c.needs.end();
            EXPECT_EQ(c.succeeds(fake), !hit)
                << "call " << static_cast<int>(c.call) << " with switch " << static_cast<int>(failing.call);
        }
    }
}

TEST(FakeHostFailures, FailingCallsLeaveTheirOutputsAndAnswerAsWindowsDoes) {
    FakeHost fake;
    furnish(fake);
    fake.failCall(HostCall::GetConnectedState);
    fake.failCall(HostCall::Run);
    fake.failCall(HostCall::ExpandEnvironment);
    // Limits the switch to paths ending in "Size", so the read of "Other" at the end must still
    // succeed.
    fake.failCall(HostCall::ReadText, [](std::string_view path) { return path.ends_with("Size"); });
    // A marker that shows whether the failed call wrote to its output.
    std::uint32_t flags = 77;
    EXPECT_FALSE(fake.internet().getConnectedState(flags));
    EXPECT_EQ(flags, 77u);
    RunResult run = fake.processes().run({.commandLine = "x.exe"});
    EXPECT_FALSE(run.started);
    // Windows' code for a file that was not found.
    EXPECT_EQ(run.error, 2u);
    EXPECT_EQ(fake.processRuns().size(), 1u);  // asked for, though it failed
    // The text comes back with its variable unexpanded, not empty, so a caller cannot detect the
    // failure by an empty result.
    EXPECT_EQ(fake.system().expandEnvironment("%TEMP%\\a"), "%TEMP%\\a");
    // The value is stored as "32", yet a failed read gives the caller's default, just as for a
    // value that does not exist.
    EXPECT_EQ(fake.registry().readText(RegistryRoot::CurrentUser, "Software\\X\\Size", "def"), "def");
    fake.setRegistryValue("Software\\X\\Other", "o");
    EXPECT_EQ(fake.registry().readText(RegistryRoot::CurrentUser, "Software\\X\\Other", "def"), "o");
}

}  // namespace
}  // namespace xl::fake
