// An exception that escapes a routine, on the user-interface thread or on the installation worker, is
// reported to the host (its place and reason), and the program goes on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_update_agent.h"
#include "host/fake/fake_host.h"
#include "patches/install_worker.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

// The fake system, except for the one call that throws.
class ThrowingSystem final : public System {
  public:
    // Only a reference is kept, so the wrapped system must outlive this object.
    explicit ThrowingSystem(System& real) : real_(real) {}
    bool throwOnBroadcast = false, throwOnSystemFolder = false;

    std::uint32_t tickCount() override { return real_.tickCount(); }
    std::string systemFolder() override {
        // The line break inside the reason shows that the report carries the text on unchanged.
        if (throwOnSystemFolder) throw std::runtime_error("系统目录\r\n读不到");
        return real_.systemFolder();
    }
    std::string expandEnvironment(std::string_view text) override { return real_.expandEnvironment(text); }
    bool broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, std::uint32_t timeoutMs) override {
        if (throwOnBroadcast) throw std::length_error("广播失败");
        return real_.broadcastMessage(window, message, wParam, lParam, timeoutMs);
    }
    std::string utcTimestamp() override { return real_.utcTimestamp(); }
    bool setClipboardText(std::string_view text) override { return real_.setClipboardText(text); }

  private:
    System& real_;
};

struct EscapingFaults : ::testing::Test {
    // The order of these members matters: they are initialised from top to bottom, and each later
    // one is built from those above it. The host takes every service from the fake except the
    // system, where the throwing wrapper stands in.
    fake::FakeHost fake;
    ThrowingSystem system{fake.host().system};
    Host host{fake.window(),         fake.controls(), fake.dialogs(),   fake.files(),
              fake.database(),       fake.registry(), fake.processes(), system,
              fake.automation(),     fake.wmi(),      fake.internet(),  fake.threads(),
              fake.serviceManager(), fake.profiles()};
    ProgramState state;
    BoundEvents events{host, state};

    void SetUp() override { ASSERT_TRUE(fake.window().showStartWindow(kWindowDefinition, events)); }
    // Runs even when an assertion ends the test early, so no worker is left using the members
    // while they are destroyed.
    void TearDown() override { fake.joinWorkers(); }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const fake::MessageBoxCall& box : fake.messageBoxes()) texts.push_back(box.text);
        return texts;
    }
};

TEST_F(EscapingFaults, ARoutinesExceptionIsReportedByRoutineNameAndTheNextEventStillRuns) {
    system.throwOnBroadcast = true;
    fake.click(ctl::按钮3);
    fake.click(ctl::按钮3);
    EXPECT_EQ(fake.window().faults(), (std::vector<fake::Fault>{{"onRepairIconsClick", "广播失败"},
                                                                {"onRepairIconsClick", "广播失败"}}));
    // One box for the first report only; the routine's own box never came.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"程序内部错误\n广播失败"});

    system.throwOnBroadcast = false;
    fake.click(ctl::按钮3);
    // Still the two faults from before: the third click adds a box but no report.
    EXPECT_EQ(fake.window().faults().size(), 2u);
    EXPECT_EQ(boxTexts().size(), 2u) << "the routine runs again and shows its own box";
}

TEST_F(EscapingFaults, TheInstallationWorkersExceptionIsReportedAndThePatchPageIsGivenBack) {
    fake.selectPage(page::kPatches);
    // The record, the count and the checked row describe the same patch and are set by hand, in
    // place of a scan that would have filled them.
    state.g_patchRecords.push_back(PatchRecord{"KB1", "d", 1024, "http://127.0.0.1/kb1.exe", false});
    test::installAgent(fake, {{.title = "KB1", .bundle = {{"http://127.0.0.1/kb1.exe"}}}});
    state.g_patchCount = 1;
    int row = fake.controls().reportInsertRow(ctl::列表框_漏洞显示, "KB1");
    fake.controls().reportSetCheckState(ctl::列表框_漏洞显示, row, 1);
    // With this caption the click leads to the installation, whose name the expected fault
    // carries.
    fake.controls().setCaption(ctl::按钮_检测漏洞, "下载并安装");
    system.throwOnSystemFolder = true;

    fake.click(ctl::按钮_检测漏洞);
    // The fault is raised on the worker, so the results are complete only after the join.
    fake.joinWorkers();

    ASSERT_EQ(fake.window().faults(),
              (std::vector<fake::Fault>{{"installCheckedPatches", "系统目录\r\n读不到"}}));
    EXPECT_EQ(boxTexts().size(), 1u);
    // The exception must not skip the worker's closing steps: the running mark is cleared, the
    // button gets its scanning caption back and the page's controls are enabled again. Otherwise
    // the page would stay locked after one failure.
    EXPECT_FALSE(state.workerRunning);
    EXPECT_EQ(fake.control(ctl::按钮_检测漏洞).caption, "检测系统漏洞");
    for (ControlId c : kPatchControls) EXPECT_FALSE(fake.control(c).disabled) << c;
}

}  // namespace
}  // namespace xl
