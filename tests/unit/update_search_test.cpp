/*
 * Runs searchMissingUpdates against a scripted update agent and checks the records it appends, the
 * outcome it returns and the calls it makes on the agent's objects. Tests first install the agent
 * in a fake host, then change single members with fail, set or on, and only then search, because
 * the whole scan happens inside that one call. The expectations then read the call logs kept by
 * the FakeAgent handle. Many tests also require the host's count of live objects to be back at
 * zero, so a reference that is not released fails them.
 */
#include <gtest/gtest.h>

#include "patches/update_search.h"
#include "tests/unit/fake_update_agent.h"

namespace xl {
namespace {

using test::FakeUpdate;
using Status = SearchOutcome::Status;

// GoogleTest builds a new fixture for each test, so the host and the list start empty. search()
// hands over the list itself, which lets a test fill it beforehand and see whether earlier entries
// survive.
struct UpdateSearch : ::testing::Test {
    fake::FakeHost fake;
    std::vector<PatchRecord> records;

    SearchOutcome search() {
        return searchMissingUpdates(fake.automation(), fake.window(), fake.dialogs(), records);
    }
};

// Reduces the records to their addresses, so that one comparison covers number, order and content.
std::vector<std::string> urls(const std::vector<PatchRecord>& records) {
    std::vector<std::string> out;
    for (const PatchRecord& r : records) out.push_back(r.downloadUrl);
    return out;
}

TEST_F(UpdateSearch, AppendsOneRecordPerUpdateInTheAgentsOrderAfterExistingOnes) {
    test::FakeAgent agent = test::installAgent(
        fake, {
                  {"KB1 安全更新",
                   "修复远程执行漏洞",
                   Variant::ofDouble(12349.44),
                   true,
                   {{"http://u.test/kb1.exe"}}},
                  {"KB2", "说明二", Variant::ofInt(1048576), false, {{"http://u.test/kb2.exe"}}},
                  {"KB3", "", Variant::ofText("123456789012"), true, {{"http://u.test/kb3.exe"}}},
              });
    // An entry that is already there tells appending from replacing: it must stay at index 0 while
    // the three updates land at 1 to 3.
    records.push_back({"earlier", "kept", 1, "http://earlier.test/e.exe", false});

    SearchOutcome outcome = search();

    EXPECT_EQ(outcome.status, Status::Done);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].title, "earlier");
    EXPECT_EQ(records[1].title, "KB1 安全更新");
    EXPECT_EQ(records[1].description, "修复远程执行漏洞");
    EXPECT_EQ(records[1].maxDownloadSize, 12349.44);
    EXPECT_EQ(records[1].downloadUrl, "http://u.test/kb1.exe");
    EXPECT_TRUE(records[1].autoSelectOnWebSites);
    EXPECT_EQ(records[2].maxDownloadSize, 1048576.0);
    EXPECT_FALSE(records[2].autoSelectOnWebSites);
    EXPECT_EQ(records[3].maxDownloadSize, 123456789012.0);  // a decimal handed over as text, read exactly
    EXPECT_EQ(records[3].description, "");

    // The names exactly as the agent is asked for them, and the collection's index from 0 to N - 1.
    EXPECT_EQ(agent.session->calls, std::vector<std::string>{"CreateupdateSearcher"});
    EXPECT_EQ(agent.searcher->calls, std::vector<std::string>{"Search"});
    EXPECT_EQ(*agent.criteria, std::vector<std::string>{"IsInstalled=0 and Type='Software'"});
    EXPECT_EQ(*agent.itemArgs,
              (std::vector<Variant>{Variant::ofInt(0), Variant::ofInt(1), Variant::ofInt(2)}));
    EXPECT_EQ(fake.liveObjects(), 0u);
    EXPECT_TRUE(fake.messageBoxes().empty());
}

TEST_F(UpdateSearch, ReadsTheUpdateItselfThroughTheExactNames) {
    // No bundle is given here, so FakeUpdate's default has to supply a usable address; without one
    // the update would be skipped and no record would appear.
    test::FakeAgent agent = test::installAgent(fake, {{"KB9", "d", Variant::ofInt(5), false}});
    ASSERT_EQ(search().status, Status::Done);
    // Comparing the whole log fixes order and repetition too: the bundle is asked for first, and
    // each property is read once.
    EXPECT_EQ(agent.updates[0]->calls, (std::vector<std::string>{"BundledUpdates", "Title", "Description",
                                                                 "MaxDownloadSize", "AutoSelectOnWebSites"}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, "KB9");  // not the bundle member's own title
}

// An agent that answers with zero updates is a success, which callers must be able to tell from
// SearchFailed.
TEST_F(UpdateSearch, NoMissingUpdatesAppendsNothingAndShowsNothing) {
    test::installAgent(fake, {});
    EXPECT_EQ(search().status, Status::Done);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(fake.messageBoxes().empty());
    EXPECT_EQ(fake.liveObjects(), 0u);
}

// Each update's bundle shape, followed by an ordinary update that must still be examined.
struct BundleCase {
    const char* name;
    // The outer list holds the bundle's members and the inner ones each member's file addresses:
    // {} is no member, {{}} one member without files, {{""}} one file with an empty address.
    std::vector<std::vector<std::string>> bundle;
    std::vector<std::string> expected;  // the addresses recorded, the follower's included
};

// Only the first file of the first member counts. With {a1, a2} and {b1} the record takes a1; with
// {""} and {b1} the update is dropped instead of falling through to b1.
const BundleCase kBundleCases[] = {
    {"empty bundle is skipped", {}, {"http://u.test/next.exe"}},
    {"member without content is skipped", {{}}, {"http://u.test/next.exe"}},
    {"empty address is skipped", {{""}}, {"http://u.test/next.exe"}},
    {"several members and files give one record from the first",
     {{"http://u.test/a1.exe", "http://u.test/a2.exe"}, {"http://u.test/b1.exe"}},
     {"http://u.test/a1.exe", "http://u.test/next.exe"}},
    {"second member's file is never used", {{""}, {"http://u.test/b1.exe"}}, {"http://u.test/next.exe"}},
};

TEST_F(UpdateSearch, BundleShapes) {
    for (const BundleCase& c : kBundleCases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own host and list, since the fixture's would carry agents and records
        // over from one row to the next. That is also why search(), which is bound to the fixture,
        // is not used here.
        fake::FakeHost host;
        std::vector<PatchRecord> found;
        test::installAgent(host, {{"odd", "", Variant::ofInt(1), false, c.bundle},
                                  {"next", "", Variant::ofInt(2), false, {{"http://u.test/next.exe"}}}});
        EXPECT_EQ(searchMissingUpdates(host.automation(), host.window(), host.dialogs(), found).status,
                  Status::Done);
        EXPECT_EQ(urls(found), c.expected);
        EXPECT_EQ(host.liveObjects(), 0u);
    }
}

TEST_F(UpdateSearch, AnUpdateThatCannotBeReadIsSkippedAndTheRestExamined) {
    test::FakeAgent agent =
        test::installAgent(fake, {{"A", "", Variant::ofInt(1), false, {{"http://u.test/a.exe"}}},
                                  {"B", "", Variant::ofInt(1), false, {{"http://u.test/b.exe"}}},
                                  {"C", "", Variant::ofInt(1), false, {{"http://u.test/c.exe"}}}});
    // Only B's bundle fails, and it must be set up before the search runs. The failure costs that
    // one update and leaves the status at Done, so a caller does not learn of it from the
    // outcome's status.
    agent.updates[1]->fail("BundledUpdates", 0x80240007);
    EXPECT_EQ(search().status, Status::Done);
    EXPECT_EQ(urls(records), (std::vector<std::string>{"http://u.test/a.exe", "http://u.test/c.exe"}));
    EXPECT_EQ(fake.liveObjects(), 0u);
}

// Sizes as the host may hand over the agent's decimal value.
TEST_F(UpdateSearch, SizeConversions) {
    // 4294967296 is 2^32, which a 32-bit conversion would turn into 0. 9007199254740993 is 2^53 +
    // 1, halfway between two doubles, and rounds to the even one, 2^53. Text that is no number and
    // an empty value both give 0, and the update is still recorded.
    struct Case {
        Variant size;
        double expected;
    } cases[] = {
        {Variant::ofDouble(123456789.5), 123456789.5},
        {Variant::ofInt(4294967296), 4294967296.0},
        {Variant::ofText("9007199254740993"), 9007199254740992.0},  // nearest double, not truncated digits
        {Variant::ofText("1536.25"), 1536.25},
        {Variant::ofText("not a size"), 0.0},
        {Variant{}, 0.0},
    };
    std::vector<FakeUpdate> updates;
    // One update per case, in table order, so record i belongs to case i. The size assertion after
    // the search guards that indexing.
    for (const Case& c : cases) updates.push_back({"u", "", c.size, false, {{"http://u.test/u.exe"}}});
    test::installAgent(fake, updates);
    ASSERT_EQ(search().status, Status::Done);
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].maxDownloadSize, cases[i].expected) << i;
}

TEST_F(UpdateSearch, AgentThatCannotBeCreatedIsReportedOnceAndChangesNothing) {
    records.push_back({"earlier", "", 0, "http://earlier.test/e.exe", false});
    // No agent was installed in this host, so creating it is the step that fails.
    SearchOutcome outcome = search();
    EXPECT_EQ(outcome.status, Status::AgentUnavailable);
    EXPECT_EQ(outcome.errorCode, 0x800401F3u);
    auto boxes = fake.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "初始化系统漏洞搜索失败。");
    EXPECT_EQ(boxes[0].style, 16u);
    // The title is optional, so this comparison also fails for a box that was given none.
    EXPECT_EQ(boxes[0].title, std::optional<std::string>("错误："));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, "earlier");
}

// Failures before the updates could be counted: the scan could not look, which is not "nothing missing".
TEST_F(UpdateSearch, SearchFailuresAreReportedWithTheirCode) {
    struct Case {
        const char* name;
        // Each row breaks one link of the chain from session to searcher to result to updates,
        // leaving the others working.
        std::function<void(test::FakeAgent&)> breakIt;
        // The code is the one the failing call answered with. In the last row Search succeeds but
        // yields an empty value, so there is no code to pass on and 0 is expected; the status
        // alone marks the failure.
        std::uint32_t code;
    } cases[] = {
        {"search answered with an error", [](test::FakeAgent& a) { a.searcher->fail("Search", 0x8024402C); },
         0x8024402C},
        {"searcher cannot be made",
         [](test::FakeAgent& a) { a.session->fail("CreateupdateSearcher", 0x80070005); }, 0x80070005},
        {"result without updates", [](test::FakeAgent& a) { a.result->fail("Updates", 0x80004005); },
         0x80004005},
        {"search yields no object", [](test::FakeAgent& a) { a.searcher->set("Search", Variant{}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeHost host;
        std::vector<PatchRecord> found;
        test::FakeAgent agent = test::installAgent(host, {{"A", "", Variant::ofInt(1), false}});
        // The break must come after installing, which creates the objects, and before the search,
        // which uses them.
        c.breakIt(agent);
        SearchOutcome outcome = searchMissingUpdates(host.automation(), host.window(), host.dialogs(), found);
        EXPECT_EQ(outcome.status, Status::SearchFailed);
        EXPECT_EQ(outcome.errorCode, c.code);
        EXPECT_TRUE(found.empty());
        // Unlike an agent that cannot be created, these failures show no message box; the caller
        // learns of them from the outcome.
        EXPECT_TRUE(host.messageBoxes().empty());
        EXPECT_EQ(host.liveObjects(), 0u);
    }
}

TEST_F(UpdateSearch, ClosingTheWindowDuringTheSearchStopsItAndReleasesEverything) {
    test::FakeAgent agent = test::installAgent(fake, {{"A", "", Variant::ofInt(1), false},
                                                      {"B", "", Variant::ofInt(1), false},
                                                      {"C", "", Variant::ofInt(1), false}});
    // The user closes the window while the first update's title is being read.
    agent.updates[0]->on("Title", [this](std::span<const Variant>) -> fake::Value {
        fake.close();
        return Variant::ofText("A");
    });
    EXPECT_EQ(search().status, Status::Interrupted);
    // Whether the update being read at that moment is still recorded is left open: zero records
    // and one are both accepted.
    EXPECT_LE(records.size(), 1u);
    EXPECT_EQ(agent.itemArgs->size(), 1u);  // no further update was fetched
    EXPECT_EQ(fake.liveObjects(), 0u);
}

}  // namespace
}  // namespace xl
