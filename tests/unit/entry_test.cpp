/*
 * Runs the whole program routine against a fake host and checks how it starts, runs and ends. The
 * function given to `setSession` stands in for the user: it runs while the message loop does, and
 * what it sees must be copied out for the checks after `runProgram` returns. The order of steps is
 * read from the host's call log, to which the tests add notes of their own.
 */
#include "app/entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <thread>

#include "host/fake/fake_host.h"
#include "window/definition.h"

namespace xl {
namespace {

TEST(EntryRoutine, StartsInOrderRunsTheSessionAndEndsWithExitCodeZero) {
    fake::FakeHost fake;
    bool sawWindow = false;
    fake.setSession([&] {
        sawWindow = fake.windowShown();
        fake.note("session");
    });
    runProgram(fake.host());
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(fake.exitCode(), 0);
    EXPECT_EQ(fake.releaseRuns(), 1);
    // Release is registered before the window is shown yet runs last, after the end of the process
    // is asked for.
    const std::vector<std::string> order = {"registerRelease", "showStartWindow", "messageLoop",
                                            "session",         "endProcess",      "release"};
    EXPECT_EQ(fake.callLog(), order);
}

TEST(EntryRoutine, PutsTheFloatingPointEnvironmentIntoItsDefaultState) {
    fake::FakeHost fake;
    // Not a rounding mode, so a session that never ran cannot pass for a correct result.
    int rounding = -1;
    fake.setSession([&] { rounding = std::fegetround(); });
    // Without a changed mode beforehand the check would pass even if the program set nothing. The
    // mode belongs to the thread, so it is put back afterwards for the tests that follow.
    std::fesetround(FE_UPWARD);
    runProgram(fake.host());
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(rounding, FE_TONEAREST);
}

TEST(EntryRoutine, ReleaseRunsOnceAndOnlyAfterTheWorkerHasStopped) {
    fake::FakeHost fake;
    fake.setSession([&] {
        fake.host().threads.start([&fake] {
            while (!fake.stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Widens the gap between the stop request and the worker's end, so a release that did
            // not wait would be logged first.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            fake.note("worker stopped");
        });
    });
    runProgram(fake.host());
    fake.window().endProcess(0);  // a second end runs nothing again
    EXPECT_EQ(fake.releaseRuns(), 1);
    const std::vector<std::string> order = {"registerRelease", "showStartWindow", "messageLoop", "endProcess",
                                            "worker stopped",  "release",         "endProcess"};
    EXPECT_EQ(fake.callLog(), order);
}

TEST(EntryRoutine, AWindowThatCannotBeBuiltStillEndsTheProcess) {
    fake::FakeHost fake;
    fake.failCall(fake::HostCall::ShowStartWindow);
    runProgram(fake.host());
    EXPECT_EQ(fake.exitCode(), 0);
    EXPECT_EQ(fake.releaseRuns(), 1);
    // The information page's queries are the page's own: without a window nothing is asked of WMI.
    EXPECT_TRUE(fake.wmiPrefetches().empty());
    EXPECT_TRUE(fake.wmiQueries().empty());
}

TEST(EntryRoutine, TheInformationQueriesAreAnnouncedOnceByTheWindowsCreation) {
    fake::FakeHost fake;
    std::vector<std::string> announcedBySession;
    fake.setSession([&] { announcedBySession = fake.wmiPrefetches(); });
    runProgram(fake.host());
    // Announced once, by the page, in the order it then asks them (between them it may ask a class a category
    // falls back on, which is never announced).
    EXPECT_EQ(announcedBySession.size(), 14u);
    const std::vector<std::string> asked = fake.wmiQueries();
    auto next = asked.begin();
    for (const std::string& query : announcedBySession) {
        // Each search starts behind the previous match, so other queries may lie between but the
        // order must hold: announced A, B passes with asked A, X, B and fails with B, A.
        next = std::find(next, asked.end(), query);
        ASSERT_NE(next, asked.end()) << query << " was announced but not asked in order";
        ++next;
    }
}

TEST(EntryRoutine, ATestClicksAButtonByNameAndReadsAnotherControl) {
    fake::FakeHost fake;
    std::string status, tab;
    fake.setSession([&] {
        fake.click("按钮_全部选中");
        status = fake.control("标签_状态").caption;
        tab = fake.control("按钮_检测漏洞").caption;
    });
    runProgram(fake.host());
    EXPECT_EQ(status, "");
    EXPECT_EQ(tab, "开始检测");
}

}  // namespace
}  // namespace xl
