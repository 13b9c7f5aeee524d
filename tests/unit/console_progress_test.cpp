// The console program's progress on standard error: what the page routines write to the model of the window
// becomes plain lines when standard error is redirected, or one line redrawn in place on a console; --quiet
// silences it, and standard output never holds it.
#include <gtest/gtest.h>

#include <mutex>

#include "console/model.h"
#include "console/progress.h"
#include "console/run.h"
#include "fake_update_agent.h"
#include "host/fake/fake_host.h"
#include "window/definition.h"

namespace xl {
namespace {

// What went to standard error, piece by piece as written.
struct Written {
    // Pieces can arrive from a worker thread while the test's thread is running, so writing and
    // joining them take this lock.
    std::mutex mu;
    std::vector<std::string> pieces;
    // The function returned keeps a pointer to this object, so the object must stay in place and
    // outlive whatever writes through it.
    std::function<void(std::string_view)> sink() {
        return [this](std::string_view text) {
            std::lock_guard lock(mu);
            pieces.emplace_back(text);
        };
    }
    std::string all() {
        std::lock_guard lock(mu);
        std::string text;
        for (const std::string& p : pieces) text += p;
        return text;
    }
};

// The console program on the fake host, its progress captured.
struct ProgressConsole {
    // console chooses between the redrawn line (true) and plain lines (false); 40 is the width in
    // columns that long entries are cut to fit. progress is the last member because it takes the
    // model and the sink of written, which must be built before it.
    explicit ProgressConsole(bool console) : progress(model, console, written.sink(), 40) {
        fake.setEnvironment("SystemRoot", "C:\\Windows");
        fake.setEnvironment("USERPROFILE", "C:\\Users\\bob");
        environment.progress = &progress;
    }
    // Workers may still be writing to the model and the captured text, so they are joined before
    // any member is destroyed.
    ~ProgressConsole() { fake.joinWorkers(); }
    console::Printed run(std::vector<std::string> arguments) {
        return console::runConsole(arguments, environment);
    }
    std::string listPath() { return fake.files().programFolder() + "\\filelist.edb"; }

    fake::FakeHost fake;
    console::ConsoleModel model{kWindowDefinition};
    // The console's model fills the first three places, where the windowed program has its window;
    // the remaining services are the fake's.
    Host host{model,
              model,
              model,
              fake.files(),
              fake.database(),
              fake.registry(),
              fake.processes(),
              fake.system(),
              fake.automation(),
              fake.wmi(),
              fake.internet(),
              fake.threads(),
              fake.serviceManager(),
              fake.profiles()};
    console::Environment environment{host, model, [] { return true; }, "1.0"};
    Written written;
    console::ProgressLine progress;
};

// Three entries, of which the pattern alone has a file to delete. The other two paths do not exist
// but still count towards the total of 3.
void writeCleanList(ProgressConsole& c) {
    c.fake.writeFile("C:\\T\\a.tmp", "x");
    c.fake.writeFile(c.listPath(), "C:\\T\\*.tmp\nC:\\T\\one.bin\nC:\\T\\gone.bin\n");
}

// With standard error redirected, a line appears when an entry is begun and there are no
// percentages. The text must be the same whether the result is printed as text or as JSON.
TEST(ConsoleProgress, RedirectedTheCleanUpGivesOneLinePerEntryAndStandardOutputStaysClean) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        ProgressConsole c(false);
        writeCleanList(c);
        std::vector<std::string> arguments{"clean"};
        if (json) arguments.push_back("--json");
        const console::Printed printed = c.run(arguments);
        EXPECT_EQ(printed.exitCode, 0);
        EXPECT_EQ(c.written.all(), "[1/3] C:\\T\\*.tmp\n[2/3] C:\\T\\one.bin\n[3/3] C:\\T\\gone.bin\n");
        EXPECT_EQ(printed.out.find("[1/3]"), std::string::npos) << printed.out;
        // Progress goes through the sink and not into the collected error text, so that text stays
        // empty when the run succeeds.
        EXPECT_EQ(printed.err, "");
        if (json) {
            EXPECT_EQ(printed.out.find('\r'), std::string::npos);
        }
    }
}

// Tried with and without a console, since the two write progress in different ways. The deleted
// file shows that the run itself still took place.
TEST(ConsoleProgress, QuietSilencesIt) {
    for (const bool console : {false, true}) {
        ProgressConsole c(console);
        writeCleanList(c);
        EXPECT_EQ(c.run({"clean", "--quiet"}).exitCode, 0);
        EXPECT_EQ(c.written.all(), "");
        EXPECT_FALSE(c.fake.readFile("C:\\T\\a.tmp")) << "--quiet changed what the clean-up does";
    }
}

TEST(ConsoleProgress, OnAConsoleOneLineIsRedrawnInPlaceAndWipedAtTheEnd) {
    ProgressConsole c(true);
    writeCleanList(c);
    c.run({"clean"});
    const std::vector<std::string> pieces = c.written.pieces;
    // Stops the test before the fixed indexes below could read past the end.
    ASSERT_GE(pieces.size(), 4u);
    for (const std::string& piece : pieces) {
        // A carriage return goes back to the start of the line, and a line feed would leave the
        // old text standing above; together these two checks are what redrawing in place means.
        EXPECT_EQ(piece.front(), '\r') << piece;
        EXPECT_EQ(piece.find('\n'), std::string::npos) << piece;
        EXPECT_LE(console::displayWidth(piece.substr(1)), 41) << piece;
    }
    EXPECT_EQ(pieces[0], "\r[1/3 0%] C:\\T\\*.tmp");
    // The bar's share after the first entry, then the next entry over it, padded over the longer line.
    EXPECT_EQ(pieces[1], "\r[1/3 33%] C:\\T\\*.tmp");
    EXPECT_EQ(pieces[2], "\r[2/3 33%] C:\\T\\one.bin");
    const std::string last = pieces.back();
    // From the second character on, the first that is not a blank must be the last one. The final
    // piece is therefore a carriage return, blanks over the old text, and another return that
    // leaves the cursor at the start.
    EXPECT_EQ(last.find_first_not_of(' ', 1), last.size() - 1) << "the line is not wiped: " << last;
    EXPECT_EQ(last.back(), '\r');
}

// The model is fed directly, with no verb run, so the one line comes from selecting the row. The
// front of the path is given up because the file name at its end tells entries apart.
TEST(ConsoleProgress, ALongEntryIsCutFromTheFrontToFitTheConsole) {
    ProgressConsole c(true);
    c.model.setProgressSink(&c.progress);
    const std::string path = "C:\\很长的文件夹名字\\又一层很长的文件夹\\第三层\\最后的文件.tmp";
    c.model.setGridRowCount(ctl::高级表格1, 1);
    c.model.setGridCell(ctl::高级表格1, 0, 0, path);
    c.model.setGridCurrentCell(ctl::高级表格1, 0, 0);
    const std::string line = c.written.all();
    EXPECT_EQ(line.rfind("\r[1/1 0%] …", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with("最后的文件.tmp")) << line;
    // Measured in columns, not bytes: a Chinese character takes three bytes in UTF-8 but two
    // columns on a console. The limit of 39 leaves one of the 40 columns free.
    EXPECT_LE(console::displayWidth(line.substr(1)), 39);
}

// Lines are added to the list box without a total being known, so the counter is a bare [1], [2]
// with no second number.
TEST(ConsoleProgress, TheServicesStepsAreCountedOneLineEach) {
    ProgressConsole c(false);
    c.model.setProgressSink(&c.progress);
    c.model.listBoxAdd(ctl::列表框1, "正在设置该服务为禁止Alerter");
    c.model.listBoxAdd(ctl::列表框1, "正在停用Alerter");
    EXPECT_EQ(c.written.all(), "[1] 正在设置该服务为禁止Alerter\n[2] 正在停用Alerter\n");
}

struct UpdatesProgress : ::testing::Test {
    ProgressConsole c{false};
    void SetUp() override {
        test::installAgent(c.fake, {{.title = "安全更新 (KB101)",
                                     .bundle = {{"http://u.test/a/KB101.exe"}},
                                     .files = {{"http://u.test/a/KB101.exe", "body"}}},
                                    {.title = "Update for Windows (KB202)",
                                     .bundle = {{"http://u.test/b/KB202.exe"}},
                                     .files = {{"http://u.test/b/KB202.exe", "body"}}},
                                    {.title = "Driver",
                                     .bundle = {{"http://u.test/c/driver.msi"}},
                                     .files = {{"http://u.test/c/driver.msi", "body"}}}});
        for (const char* url :
             {"http://u.test/a/KB101.exe", "http://u.test/b/KB202.exe", "http://u.test/c/driver.msi"})
            c.fake.setResponse(url, {.contentLength = 4, .chunks = {"body"}});
        // Each installer is answered with exit code 0, the second value, so the updates count as
        // installed.
        c.fake.onRun([](const RunRequest&) { return RunResult{true, 0, 0}; });
    }
};

TEST_F(UpdatesProgress, EachChosenUpdateIsOneLineCountedAmongTheChosen) {
    // One update is chosen by its KB number in lower case, the other by its file name, since its
    // title has no number.
    const console::Printed printed = c.run({"updates", "install", "--id", "kb202", "driver.msi", "--json"});
    EXPECT_EQ(printed.exitCode, 0);
    // Three updates are missing but two are chosen, so the total is 2, and the first update's line
    // does not appear.
    EXPECT_EQ(c.written.all(), "[1/2] Update for Windows (KB202)\n[2/2] Driver\n");
    EXPECT_EQ(printed.out.find("[1/2]"), std::string::npos);
}

TEST(ConsoleProgress, OnAConsoleTheDownloadShowsBesideTheUpdate) {
    ProgressConsole c(true);
    for (const char* title : {"KB1", "KB2 安全更新", "KB3"})
        c.model.reportInsertRow(ctl::列表框_漏洞显示, title);
    // The rows are filled and ticked before the sink is attached, so this preparation writes no
    // progress.
    c.model.reportSetCheckState(ctl::列表框_漏洞显示, 1, 1);
    c.model.reportSetCheckState(ctl::列表框_漏洞显示, 2, 1);
    c.model.setProgressSink(&c.progress);
    c.model.setCaption(ctl::标签_状态, "正在下载第3/3个\r\n已完成:2 KB(共4 KB)");
    // The caption speaks of the third of three rows; ticked are rows 1 and 2 counted from 0, so
    // the third row is the second of two chosen. 2 KB of 4 KB gives 50%, and the caption's line
    // break has become two blanks, keeping it all on one line.
    EXPECT_EQ(c.written.all(), "\r[2/2 50%] KB3  已完成:2 KB(共4 KB)");
}

}  // namespace
}  // namespace xl
