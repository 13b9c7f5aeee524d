// The restore's starts side by side: what depends on another service starts only after it, what does not
// overlaps, and the report keeps the record's order whatever order the starts end in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "host/fake/fake_host.h"
#include "host/fake/service_manager.h"
#include "services/restore.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

using fake::ServiceCall;
using fake::ServiceCallKind;
using Dependencies = std::map<std::string, std::vector<std::string>>;

// Services of the optimisation's first tier, in its order (the record's), each running on manual start
// before the optimisation disables and stops it: the restore sets each back to manual and starts it.
const std::vector<std::string> kKeys = {"Alerter", "TrkWks", "MSDTC", "ERSvc",  "helpsvc",
                                        "HidServ", "CiSvc",  "SwPrv", "NetDDE", "RSVP",
                                        "SENS",    "UPS",    "VSS",   "W32Time"};
constexpr ServiceState kBefore{StartType::Manual, false, true};
constexpr std::string_view kRecord = "C:\\ProgramData\\Xiuling\\services.txt";

struct Machine {
    fake::FakeHost fake;
    fake::FakeServiceManager& services = fake.serviceManager();
    ProgramState state;
    BoundEvents events{fake.host(), state};

    explicit Machine(const Dependencies& dependencies = {}) {
        for (const std::string& key : kKeys) {
            const auto found = dependencies.find(key);
            services.addService(key, kBefore,
                                found == dependencies.end() ? std::vector<std::string>{} : found->second);
        }
        services.addService("Tcpip", {StartType::Automatic, false, false});  // not the program's
        fake.window().showStartWindow(kWindowDefinition, events);
        fake.click("按钮1");
    }
    ServiceRunResult restore() {
        Host& h = fake.host();
        return onRestoreButtonClick(h.controls, h.window, h.serviceManager, h.threads, h.files, h.system,
                                    h.dialogs, state);
    }
};

std::vector<std::string> keysOf(const ServiceRunResult& result) {
    std::vector<std::string> keys;
    for (const ServiceStepResult& step : result.steps) keys.push_back(step.keyName);
    return keys;
}

struct DependencyCase {
    std::string_view name;
    Dependencies dependencies;
};
void PrintTo(const DependencyCase& c, std::ostream* out) {
    *out << c.name;
}

const DependencyCase kDependencyCases[] = {
    {"AChain", {{"MSDTC", {"TrkWks"}}, {"TrkWks", {"Alerter"}}}},
    {"OnAServiceLaterInTheRecord", {{"Alerter", {"W32Time"}}, {"TrkWks", {"w32time"}}}},
    {"ADiamond", {{"ERSvc", {"helpsvc", "HidServ"}}, {"helpsvc", {"CiSvc"}}, {"HidServ", {"CiSvc"}}}},
    {"SeveralOnOne", {{"SwPrv", {"VSS"}}, {"NetDDE", {"VSS"}}, {"RSVP", {"VSS"}}, {"SENS", {"VSS"}}}},
    {"OnAServiceTheManagerStartsWithIt", {{"UPS", {"Tcpip"}}}},
};

class RestoreStarts : public testing::TestWithParam<DependencyCase> {};

TEST_P(RestoreStarts, NoServiceStartsBeforeTheRecordedServicesItDependsOn) {
    for (const bool workers : {true, false}) {
        SCOPED_TRACE(workers ? "on workers" : "no worker to be had: on the run's thread");
        Machine m(GetParam().dependencies);
        if (!workers) m.fake.failCall(fake::HostCall::ThreadStart);
        std::mutex mu;
        std::vector<std::string> startedEarly;
        m.services.answer([&](const ServiceCall& c) {
            if (c.kind != ServiceCallKind::Start) return 0u;
            const auto needs = GetParam().dependencies.find(c.key);
            if (needs != GetParam().dependencies.end())
                for (const std::string& needed : needs->second) {
                    const std::optional<ServiceState> now = m.services.service(needed);
                    const bool recorded = needed != "Tcpip";
                    if (recorded && (!now->running || now->startType == StartType::Disabled)) {
                        std::lock_guard lock(mu);
                        startedEarly.push_back(c.key + " before " + needed);
                    }
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // starts that take a while overlap
            return 0u;
        });

        const ServiceRunResult result = m.restore();

        EXPECT_EQ(startedEarly, std::vector<std::string>{});
        for (const std::string& key : kKeys) EXPECT_EQ(m.services.service(key), kBefore) << key;
        EXPECT_EQ(keysOf(result), kKeys);
        EXPECT_EQ(result.failures(), 0);
        m.fake.joinWorkers();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreStarts, testing::ValuesIn(kDependencyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestoreStartsSideBySide, StartsThatDependOnNothingOverlap) {
    Machine m;
    // Each start waits (up to a second) for another to be asked beside it; one after another, none would be.
    std::mutex mu;
    std::condition_variable changed;
    int asking = 0, most = 0, starts = 0;
    m.services.answer([&](const ServiceCall& c) {
        if (c.kind != ServiceCallKind::Start) return 0u;
        std::unique_lock lock(mu);
        ++starts;
        most = std::max(most, ++asking);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return most >= 2; });
        --asking;
        return 0u;
    });

    const ServiceRunResult result = m.restore();

    EXPECT_EQ(starts, static_cast<int>(kKeys.size()));
    EXPECT_GE(most, 2);
    EXPECT_EQ(result.failures(), 0);
    m.fake.joinWorkers();
}

TEST(RestoreStartsSideBySide, RefusedStartsAreNamedWithTheirErrorsInTheRecordsOrder) {
    Machine m;
    // The earlier a service in the record, the longer its start takes: the answers arrive backwards. UPS's
    // first start is refused while the manager is busy starting another (1055), and asked again.
    std::atomic<int> upsStarts{0};
    m.services.answer([&](const ServiceCall& c) -> std::uint32_t {
        if (c.kind != ServiceCallKind::Start) return 0;
        if (c.key == "UPS" && ++upsStarts == 1) return 1055;
        const auto at = std::ranges::find(kKeys, c.key) - kKeys.begin();
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (kKeys.end() - kKeys.begin() - at)));
        if (c.key == "TrkWks") return 1053;
        if (c.key == "VSS") return 5;
        if (c.key == "SwPrv") return 1056;  // started meanwhile by someone else: as wanted
        return 0;
    });

    const ServiceRunResult result = m.restore();

    EXPECT_EQ(keysOf(result), kKeys);
    EXPECT_EQ(result.failures(), 2);
    EXPECT_EQ(upsStarts, 2);
    EXPECT_EQ(result.steps[1].error, 1053u);
    EXPECT_EQ(result.steps[12].error, 5u);
    EXPECT_EQ(m.fake.messageBoxes().back().text,
              "恢复完毕！请稍后重启您的计算机\n其中2项操作失败。\n"
              "未能恢复：Distributed Link Tracking Client（TrkWks），错误 1053\n"
              "未能恢复：Volume Shadow Copy（VSS），错误 5");
    const std::optional<std::string> record = m.fake.readFile(kRecord);
    ASSERT_TRUE(record.has_value());
    EXPECT_LT(record->find("TrkWks"), record->find("VSS")) << "the failed ones stay, in the record's order";
    EXPECT_EQ(record->find("Alerter"), std::string::npos);
    m.fake.joinWorkers();
}

TEST(RestoreStartsSideBySide, TheWindowKeepsAnsweringWhileTheLastStartsAreAsked) {
    Machine m;
    // The last start takes until the window has been pumped a few more times (or two seconds).
    std::atomic<bool> answered{false};
    m.services.answer([&](const ServiceCall& c) {
        if (c.kind != ServiceCallKind::Start || c.key != "W32Time") return 0u;
        const int pumps = m.fake.window().pendingEventPumps();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            answered = m.fake.window().pendingEventPumps() >= pumps + 3;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0u;
    });

    const ServiceRunResult result = m.restore();

    EXPECT_TRUE(answered);
    EXPECT_EQ(result.status, ServiceRunResult::Status::Finished);
    EXPECT_EQ(result.failures(), 0);
    m.fake.joinWorkers();
}

TEST(RestoreStartsSideBySide, AWindowClosedWhileTheLastStartsAreAskedEndsTheRunWithoutItsMessage) {
    Machine m;
    const std::size_t boxes = m.fake.messageBoxes().size();
    m.services.answer([&](const ServiceCall& c) {
        if (c.kind == ServiceCallKind::Start && c.key == "W32Time") m.fake.close();  // the last one
        return 0u;
    });

    const ServiceRunResult result = m.restore();

    EXPECT_EQ(result.status, ServiceRunResult::Status::Stopped);
    EXPECT_EQ(keysOf(result), kKeys) << "every service was reached; its start answered";
    EXPECT_EQ(m.services.service("W32Time"), kBefore);
    EXPECT_EQ(m.fake.messageBoxes().size(), boxes);
    EXPECT_FALSE(m.fake.readFile(kRecord).has_value()) << "all put back: the record is gone";
    m.fake.joinWorkers();
}

TEST(RestoreStartsSideBySide, ACircleOfDependenciesEndsWithTheManagersAnswer) {
    Machine m({{"TrkWks", {"MSDTC"}}, {"MSDTC", {"TrkWks"}}});

    const ServiceRunResult result = m.restore();

    EXPECT_EQ(keysOf(result), kKeys);
    EXPECT_EQ(result.failures(), 2);
    EXPECT_EQ(result.steps[1].error, 1068u);
    EXPECT_EQ(result.steps[2].error, 1068u);
    m.fake.joinWorkers();
}

}  // namespace
}  // namespace xl
