/*
 * Runs the list-driven clean-up against a fake host and checks what it deletes, what it leaves and
 * what the window shows. A test puts files, attributes and environment variables on the fake,
 * writes the list, then delivers a click and waits for the worker before it reads anything back.
 * Results are read from the grid rows, the steps of the progress bar, the message boxes and the
 * files themselves. A table covers single entries, later tests cover whole lists and failing host
 * calls, and the last one runs the shipped list over a made-up profile. Failures are armed on the
 * fake before the click that should meet them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/fake/fake_host.h"
#include "tools/cleanup.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

// Machine::list writes here, and the cases for a missing or unreadable list expect this exact path
// at the end of the message, so it must agree with the place the clean-up reads from.
const std::string kListPath = "C:\\Program Files\\Xiuling\\filelist.edb";

// Counts repeats, not bytes; zero or a negative n gives an empty string. kLong is built from it: 3
// + 70 + 1 + 70 + 1 + 70 + 1 + 75 + 1 + 5 = 297 UTF-16 units. Its longest single folder name has
// 75 characters, which is 225 bytes in UTF-8, so each name on its own stays below the usual limit
// of 255 and just the whole path is long.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Over 260 characters in all (each Chinese character is one UTF-16 unit on Windows), with blanks on the way.
const std::string kLong = "C:\\" + repeat("长", 70) + "\\" + repeat("路径", 35) + "\\" + repeat("目录", 35) +
                          "\\" + repeat("文件夹", 25) + "\\临时 文件";

// One bit each, with the values Windows gives these file attributes, so they can be combined with
// | and tested with &.
constexpr std::uint32_t kReadOnly = 1, kHidden = 2, kSystem = 4, kFolder = 16;

// The default of zero lets a case write just {"path"} for an ordinary file. With kFolder set,
// Machine::make creates the folder and ignores the other bits.
struct FileSpec {
    std::string path;
    std::uint32_t attributes = 0;  // kFolder: a folder, not a file
};

// Builds the controls without running the window's creation routine, which is another page's business.
struct NoEvents final : EventSink {
    void deliver(ControlId, Event) noexcept override {}
};

// The program, its fake host and the files it works on.
struct Machine {
    // The window is shown with the silent sink, and the tests then hand events straight to the
    // events member. The constructor's body runs after the members are built, so noEvents may be
    // passed here although it is declared below fake.
    Machine() { fake.window().showStartWindow(kWindowDefinition, noEvents); }

    // Declared before events because events is built from fake.host() and state; members are
    // initialised in the order they are declared, whatever a constructor says.
    fake::FakeHost fake;
    NoEvents noEvents;
    ProgramState state;
    BoundEvents events{fake.host(), state};

    // Takes raw bytes, so a test can give a byte order mark, GBK text or bytes that are no text at
    // all. A later call replaces the list for the next click.
    void list(const std::string& bytes) { fake.writeFile(kListPath, bytes); }
    void make(const FileSpec& f) {
        if (f.attributes & kFolder) {
            fake.makeDirectory(f.path);
            return;
        }
        // The body is one byte, and the test of the run's counts depends on that: one deleted file
        // there means exactly 1 byte freed.
        fake.writeFile(f.path, "x");
        if (f.attributes) fake.setAttributes(f.path, f.attributes);
    }
    // Existence is judged by reading, so this is meant for files. Cases about folders name a file
    // inside the folder, and the shipped-list test asks the file system directly.
    bool exists(const std::string& path) const { return fake.readFile(path).has_value(); }
    // The clean-up runs on a worker: a click returns at once, and the run is over once the workers are.
    void click() {
        events.deliver(ctl::按钮2, Event::Click);
        fake.joinWorkers();
    }
    // The path and outcome of each row (column 2, the sizes, has tests of its own).
    std::vector<std::vector<std::string>> grid() const {
        // Works on a copy, so cutting the columns leaves the fake's grid alone. The min keeps a
        // short row short: three cells become two, but one cell stays one and is not padded with
        // an empty string that could hide a missing outcome.
        std::vector<std::vector<std::string>> rows = fake.control(ctl::高级表格1).grid;
        for (auto& row : rows) row.resize(std::min<std::size_t>(row.size(), 2));
        return rows;
    }
    // Gives each value the bar was set to, in order, not just the last. The values pile up over
    // several clicks on one Machine.
    std::vector<int> progress() const { return fake.control(ctl::进度条1).progressSteps; }
};

// ---- one entry: what its row reads, what it deletes and what it leaves
// -------------------------------------

struct EntryCase {
    // Becomes part of the test's name, so it must be unique in the table and hold nothing but
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<FileSpec> files;
    std::string entry;
    // Compared as a whole with the cell, so a wrong count or an added remark fails the case.
    std::string outcome;
    std::vector<std::string> gone;
    std::vector<std::string> left;
    // Last and defaulted, so that cases without variables can leave it out of their braces.
    std::vector<std::pair<std::string, std::string>> environment = {};
};

// Five files that match *.tmp and one that does not. It has to stand above kEntryCases, which
// copies it while being initialised; within one source file such objects are initialised from top
// to bottom.
const std::vector<FileSpec> kFiveTmp = {{"C:\\T\\1.tmp"}, {"C:\\T\\2.tmp"}, {"C:\\T\\3.tmp"},
                                        {"C:\\T\\4.tmp"}, {"C:\\T\\5.tmp"}, {"C:\\T\\keep.txt"}};

// An asterisk makes an entry a pattern, and the two kinds have their own wording: a plain path
// reads 清除完毕 or 无法清除, a pattern 全部清除 or the number left, and both read 找不到文件 when nothing matches.
// In PatternTwoLeft five files match, numbers 2 and 4 are read-only, three go, and the row says 2.
// Folders are never counted as matches, which is why OnlySubfoldersMatchIsNoMatch reads as not
// found although a name fits.
const EntryCase kEntryCases[] = {
    {"PlainDeleted",
     {{"C:\\T\\a.txt"}, {"C:\\T\\b.txt"}},
     "C:\\T\\a.txt",
     "清除完毕",
     {"C:\\T\\a.txt"},
     {"C:\\T\\b.txt"}},
    {"PlainReadOnlyCannotBeDeleted",
     {{"C:\\T\\a.txt", kReadOnly}},
     "C:\\T\\a.txt",
     "无法清除",
     {},
     {"C:\\T\\a.txt"}},
    {"PlainMissing", {{"C:\\T\\b.txt"}}, "C:\\T\\a.txt", "找不到文件", {}, {"C:\\T\\b.txt"}},
    {"PlainFolderNeverDeleted",
     {{"C:\\T\\sub", kFolder}, {"C:\\T\\sub\\in.txt"}},
     "C:\\T\\sub",
     "无法清除",
     {},
     {"C:\\T\\sub\\in.txt"}},
    {"QuestionMarkAloneIsPlain", {{"C:\\T\\a1.txt"}}, "C:\\T\\a?.txt", "找不到文件", {}, {"C:\\T\\a1.txt"}},
    {"PatternAllDeleted",
     kFiveTmp,
     "C:\\T\\*.tmp",
     "全部清除",
     {"C:\\T\\1.tmp", "C:\\T\\2.tmp", "C:\\T\\3.tmp", "C:\\T\\4.tmp", "C:\\T\\5.tmp"},
     {"C:\\T\\keep.txt"}},
    {"PatternTwoLeft",
     {{"C:\\T\\1.tmp"},
      {"C:\\T\\2.tmp", kReadOnly},
      {"C:\\T\\3.tmp"},
      {"C:\\T\\4.tmp", kReadOnly},
      {"C:\\T\\5.tmp"}},
     "C:\\T\\*.tmp",
     "2个文件无法清除",
     {"C:\\T\\1.tmp", "C:\\T\\3.tmp", "C:\\T\\5.tmp"},
     {"C:\\T\\2.tmp", "C:\\T\\4.tmp"}},
    {"PatternNoMatch", {{"C:\\T\\keep.txt"}}, "C:\\T\\*.tmp", "找不到文件", {}, {"C:\\T\\keep.txt"}},
    {"PatternMissingFolder", {}, "C:\\Nowhere\\*.*", "找不到文件", {}, {}},
    // Hidden and system files are found and deleted; a read-only one is found, and counted as left.
    {"HiddenSystemReadOnlyMatched",
     {{"C:\\T\\h.tmp", kHidden}, {"C:\\T\\s.tmp", kSystem}, {"C:\\T\\r.tmp", kReadOnly}},
     "C:\\T\\*.tmp",
     "1个文件无法清除",
     {"C:\\T\\h.tmp", "C:\\T\\s.tmp"},
     {"C:\\T\\r.tmp"}},
    {"MatchingSubfolderLeftAlone",
     {{"C:\\T\\x.tmp"}, {"C:\\T\\sub.tmp", kFolder}, {"C:\\T\\sub.tmp\\in.tmp"}, {"C:\\T\\sub.tmp\\in.txt"}},
     "C:\\T\\*.*",
     "全部清除",
     {"C:\\T\\x.tmp"},
     {"C:\\T\\sub.tmp\\in.tmp", "C:\\T\\sub.tmp\\in.txt"}},
    {"OnlySubfoldersMatchIsNoMatch",
     {{"C:\\T\\sub.tmp", kFolder}, {"C:\\T\\sub.tmp\\in.tmp"}},
     "C:\\T\\*.tmp",
     "找不到文件",
     {},
     {"C:\\T\\sub.tmp\\in.tmp"}},
    // Without a folder a pattern would mean whatever the current directory is: it means nothing.
    {"PatternWithoutFolder",
     {{"C:\\Program Files\\Xiuling\\a.tmp"}, {"C:\\a.tmp"}},
     "*.tmp",
     "找不到文件",
     {},
     {"C:\\Program Files\\Xiuling\\a.tmp", "C:\\a.tmp"}},
    {"RelativePlainPath",
     {{"C:\\Program Files\\Xiuling\\a.txt"}},
     "a.txt",
     "找不到文件",
     {},
     {"C:\\Program Files\\Xiuling\\a.txt"}},
    // "C:x" is x in whatever folder is current on drive C: the list never means that.
    {"DriveRelativePlainPath", {{"C:x.tmp"}}, "C:x.tmp", "找不到文件", {}, {"C:x.tmp"}},
    {"DriveRelativePattern", {{"C:x.tmp"}}, "C:*.tmp", "找不到文件", {}, {"C:x.tmp"}},
    {"ForwardSlashes", {{"C:\\T\\a.tmp"}}, "C:/T/*.tmp", "全部清除", {"C:\\T\\a.tmp"}, {}},
    {"LongChinesePattern",
     {{kLong + "\\第一 个.tmp"}, {kLong + "\\第二个.tmp"}, {kLong + "\\留下.txt"}},
     kLong + "\\*.tmp",
     "全部清除",
     {kLong + "\\第一 个.tmp", kLong + "\\第二个.tmp"},
     {kLong + "\\留下.txt"}},
    {"LongChinesePlain",
     {{kLong + "\\第一 个.tmp"}},
     kLong + "\\第一 个.tmp",
     "清除完毕",
     {kLong + "\\第一 个.tmp"},
     {}},
    {"EnvironmentExpanded",
     {{"C:\\Data\\old.log"}, {"C:\\Data\\new.txt"}},
     "%CLEANME%\\*.log",
     "全部清除",
     {"C:\\Data\\old.log"},
     {"C:\\Data\\new.txt"},
     {{"CLEANME", "C:\\Data"}}},
    {"EnvironmentInPlainPath",
     {{"C:\\Data\\old.log"}},
     "%cleanme%\\old.log",
     "清除完毕",
     {"C:\\Data\\old.log"},
     {},
     {{"CLEANME", "C:\\Data"}}},
    {"EnvironmentUndefinedKept",
     {{"C:\\Data\\old.log"}},
     "%NOPE%\\*.log",
     "找不到文件",
     {},
     {"C:\\Data\\old.log"}},
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own. Each case builds its own Machine in the test body, so files and
// variables of one case cannot reach another.
class CleanupEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(CleanupEntry, RowOutcomeAndFiles) {
    const EntryCase& c = GetParam();
    Machine m;
    for (const FileSpec& f : c.files) m.make(f);
    // Set before the click, because the entry's %NAME% is resolved during the run. One case
    // defines CLEANME and writes %cleanme%, so the look-up must ignore case.
    for (const auto& [name, value] : c.environment) m.fake.setEnvironment(name, value);
    m.list(c.entry + "\n");

    m.click();

    // The path is shown as the list wrote it; the outcome beside it.
    EXPECT_EQ(m.grid(), (std::vector<std::vector<std::string>>{{c.entry, c.outcome}}));
    for (const std::string& path : c.gone) EXPECT_FALSE(m.exists(path)) << path;
    for (const std::string& path : c.left) EXPECT_TRUE(m.exists(path)) << path;
    // One row means one step, straight to 100, also when the entry was not found or could not be
    // deleted: the bar counts rows handled, not successes.
    EXPECT_EQ(m.progress(), std::vector<int>{100});
    // A file that cannot be deleted is told in its row; a message box is kept for a run that could
    // not work at all.
    EXPECT_TRUE(m.fake.messageBoxes().empty());
}

// The last argument names each test after its case instead of its index, so a single entry can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Entries, CleanupEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the whole list
// -----------------------------------------------------------------------------------------

struct ProgressCase {
    int rows;
    std::vector<int> steps;
};

// The step after row i is 100 * i / rows, rounded down. With seven rows, 6 / 7 is 85.7 and shows
// as 85; with three, 2 / 3 is 66.6 and shows as 66. The last row always divides evenly, so the bar
// ends at 100.
TEST(CleanupRun, ProgressIsTheWholePercentOfRowsDone) {
    const ProgressCase cases[] = {
        {4, {25, 50, 75, 100}}, {3, {33, 66, 100}}, {1, {100}}, {7, {14, 28, 42, 57, 71, 85, 100}}};
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.rows);
        Machine m;
        std::string bytes;
        // None of these files is created: rows that find nothing must move the bar as well.
        for (int i = 0; i < c.rows; ++i) bytes += "C:\\T\\" + std::to_string(i) + ".txt\n";
        m.list(bytes);
        m.click();
        EXPECT_EQ(m.progress(), c.steps);
    }
}

// The list has a blank second line, which makes no row, so missing.txt is row 1 and the pattern
// row 2. The outcome cells must still read as not handled at the moment each delete is asked.
TEST(CleanupRun, EachRowIsMadeCurrentAndHandledInOrder) {
    Machine m;
    m.make({"C:\\T\\a.txt"});
    m.make({"C:\\T\\b.txt"});
    m.make({"C:\\T\\c.tmp"});
    m.list("C:\\T\\a.txt\r\n\r\nC:\\T\\missing.txt\r\nC:\\T\\*.tmp\r\nC:\\T\\b.txt\r\n");
    std::vector<std::pair<int, std::string>> seen;  // current row and its outcome cell when each delete runs
    // The condition serves as a probe: it runs at each delete, notes what the grid shows and
    // returns false, so the delete goes ahead. The click waits for the worker, so seen can be read
    // afterwards without a lock.
    m.fake.failCall(fake::HostCall::DeleteFile, [&m, &seen](std::string_view) {
        auto grid = m.fake.control(ctl::高级表格1);
        seen.emplace_back(grid.currentRow, grid.grid[static_cast<std::size_t>(grid.currentRow)][1]);
        return false;
    });

    m.click();

    // Row 1 is absent because a file that is not there leads to no delete call.
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{0, "未处理"}, {2, "未处理"}, {3, "未处理"}}));
    EXPECT_EQ(m.grid(), (std::vector<std::vector<std::string>>{{"C:\\T\\a.txt", "清除完毕"},
                                                               {"C:\\T\\missing.txt", "找不到文件"},
                                                               {"C:\\T\\*.tmp", "全部清除"},
                                                               {"C:\\T\\b.txt", "清除完毕"}}));
    // The last row stays current when the run is over; the selection does not jump back to the
    // top.
    EXPECT_EQ(m.fake.control(ctl::高级表格1).currentRow, 3);
}

// The first run leaves 找不到文件 in the second row. Both files are then made again, and the probe
// looks at that second row while the first file is being deleted in the second run.
TEST(CleanupRun, SecondClickShowsNotHandledAgainBeforeHandling) {
    Machine m;
    m.make({"C:\\T\\a.txt"});
    m.list("C:\\T\\a.txt\nC:\\T\\b.txt\n");
    m.click();
    ASSERT_EQ(m.grid()[1][1], "找不到文件");

    m.make({"C:\\T\\a.txt"});
    m.make({"C:\\T\\b.txt"});
    std::vector<std::string> secondRowWhileFirstIsDeleted;
    m.fake.failCall(fake::HostCall::DeleteFile, [&](std::string_view path) {
        // The path is checked because the probe also fires for b.txt, and by then the second row
        // is the one being handled.
        if (path == "C:\\T\\a.txt") secondRowWhileFirstIsDeleted.push_back(m.grid()[1][1]);
        return false;
    });
    m.click();

    // The old text here would mean that rows are reset one at a time as they are reached, leaving
    // outcomes of the previous run on show beside new ones.
    EXPECT_EQ(secondRowWhileFirstIsDeleted, std::vector<std::string>{"未处理"});
    EXPECT_EQ(m.grid(), (std::vector<std::vector<std::string>>{{"C:\\T\\a.txt", "清除完毕"},
                                                               {"C:\\T\\b.txt", "清除完毕"}}));
    // Both runs are in the record, two rows each: 50 and 100, twice over.
    EXPECT_EQ(m.progress(), (std::vector<int>{50, 100, 50, 100}));
}

TEST(CleanupRun, PatternCountsFilesStillThereNotFailedDeletes) {
    Machine m;
    m.make({"C:\\T\\gone-anyway.tmp"});
    m.make({"C:\\T\\normal.tmp"});
    // The delete of one file reports failure although the file went (someone else removed it meanwhile).
    m.fake.failCall(fake::HostCall::DeleteFile, [&m](std::string_view path) {
        // False lets the other file be deleted normally. For this one the file is removed behind
        // the host's back through its local path, and true then makes the delete call report
        // failure.
        if (path != "C:\\T\\gone-anyway.tmp") return false;
        std::filesystem::remove(m.fake.localPath(path));
        return true;
    });
    m.list("C:\\T\\*.tmp\n");
    m.click();
    // One delete failed, yet nothing that matched is still there, so the count of files left is 0
    // and the row reads as fully cleaned.
    EXPECT_EQ(m.grid(), (std::vector<std::vector<std::string>>{{"C:\\T\\*.tmp", "全部清除"}}));
}

// A look that fails must not be read as "the file is gone". The same file is tried once through a
// plain path and once through a pattern, as each kind words its outcome differently.
TEST(CleanupRun, AFileTheSystemCannotTellAboutCountsAsLeftNotGone) {
    // The delete failed and the look afterwards failed too: the file may well be there.
    struct Case {
        const char* entry;
        const char* outcome;
    } cases[] = {
        {"C:\\T\\a.tmp", "无法清除"},
        {"C:\\T\\*.tmp", "1个文件无法清除"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Machine m;
        m.make({"C:\\T\\a.tmp", kReadOnly});
        // Without a condition the fault hits each such call. The read-only attribute makes the
        // delete fail first, so the outcome hangs on this look.
        m.fake.failCall(fake::HostCall::FileExists);
        m.list(std::string(c.entry) + "\n");
        m.click();
        EXPECT_EQ(m.grid(), (std::vector<std::vector<std::string>>{{c.entry, c.outcome}}));
    }
}

TEST(CleanupRun, AWorkerThatCannotStartIsReportedAndTheButtonStaysUsable) {
    Machine m;
    m.make({"C:\\T\\a.tmp"});
    m.list("C:\\T\\a.tmp\n");
    // The fault stays armed for the rest of the test, so the preview's worker further down cannot
    // start either.
    m.fake.failCall(fake::HostCall::ThreadStart);
    m.click();
    ASSERT_EQ(m.fake.messageBoxes().size(), 1u);
    EXPECT_EQ(m.fake.messageBoxes()[0].text, kCleanupNotStarted);
    // A button left disabled would have no worker to enable it again, and the user could not
    // retry.
    EXPECT_FALSE(m.fake.control(ctl::按钮2).disabled);
    EXPECT_TRUE(m.exists("C:\\T\\a.tmp"));

    // The preview, whenever the page is shown.
    m.fake.selectPage(page::kCleanup);
    // The page is selected first because this event says just that the page changed; which page it
    // is must be read from the window.
    m.events.deliver(ctl::高级选择夹1, Event::PageChanged);
    ASSERT_EQ(m.fake.messageBoxes().size(), 2u);
    EXPECT_EQ(m.fake.messageBoxes()[1].text, kPreviewNotStarted);
}

// Calls cleanList on the test's own thread and looks at the report it returns, not at the grid.
// The pattern meets three files: one goes, freeing its single byte, and two read-only ones stay,
// so the entry counts as failed.
TEST(CleanupRun, TheRunReportsEachEntrysCounts) {
    Machine m;
    m.make({"C:\\T\\a.txt"});
    m.make({"C:\\T\\1.tmp"});
    m.make({"C:\\T\\2.tmp", kReadOnly});
    m.make({"C:\\T\\3.tmp", kReadOnly});
    m.list("C:\\T\\a.txt\nC:\\T\\*.tmp\nC:\\T\\none.txt\n");
    ProgramState state;
    const CleanupReport report = cleanList(m.fake.host(), state, false);
    ASSERT_TRUE(report.listOpened);
    ASSERT_EQ(report.entries.size(), 3u);
    const EntryResult& plain = report.entries[0];
    // Tuples put the fields into one comparison, so a failure prints them together.
    EXPECT_EQ(std::tuple(plain.pattern, plain.deleted, plain.left, plain.failed()),
              std::tuple(false, 1, 0, false));
    const EntryResult& pattern = report.entries[1];
    EXPECT_EQ(std::tuple(pattern.pattern, pattern.deleted, pattern.left, pattern.freed, pattern.failed()),
              std::tuple(true, 1, 2, std::uint64_t{1}, true));
    // Finding nothing is no failure: an entry for a file that is not there leaves found() at 0 and
    // failed() false.
    EXPECT_EQ(report.entries[2].found(), 0);
    EXPECT_FALSE(report.entries[2].failed());
    EXPECT_FALSE(report.stopped);
}

TEST(CleanupRun, EmptyListLeavesNoRowsAndTheBarAlone) {
    // Four lists without an entry: no bytes, blank lines with both kinds of line end, a lone UTF-8
    // byte order mark, and a comment line starting with #.
    for (const std::string bytes : {"", "\n\r\n  \n", "\xEF\xBB\xBF", "# only a comment\n"}) {
        Machine m;
        m.make({"C:\\T\\a.txt"});
        // The value is put there beforehand so that the check for exactly {40} catches any step
        // the run would add, including a reset to 0.
        m.fake.controls().setProgress(ctl::进度条1, 40);
        m.fake.controls().setGridRowCount(ctl::高级表格1, 2);  // an earlier run's rows
        m.list(bytes);
        m.click();
        EXPECT_TRUE(m.grid().empty());
        EXPECT_EQ(m.progress(), std::vector<int>{40});
        EXPECT_TRUE(m.exists("C:\\T\\a.txt"));
        EXPECT_TRUE(m.fake.messageBoxes().empty());
    }
}

// A list that cannot be used stops the run before the first delete, and one box names the list's
// full path. Rows from an earlier run must go too.
TEST(CleanupRun, MissingOrUnreadableListIsReportedByNameAndNothingIsDeleted) {
    struct Case {
        const char* name;
        bool listPresent;
        // Empty when the list itself is the trouble; otherwise the fault is armed shortly before
        // the second click.
        std::optional<fake::HostCall> failing;  // a call that fails
        std::string text;
    };
    const Case cases[] = {
        {"Missing", false, std::nullopt, "找不到清理列表文件：" + kListPath},
        {"Unreadable", true, fake::HostCall::ReadAll, "无法读取清理列表文件：" + kListPath},
        {"NotText", true, std::nullopt, "无法读取清理列表文件：" + kListPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.make({"C:\\T\\a.tmp"});
        m.list("C:\\T\\*.tmp\n");
        m.click();  // an earlier, good run leaves a row behind
        // The first run deleted this file; it is made again so that its survival says something
        // about the second run.
        m.make({"C:\\T\\a.tmp"});
        if (!c.listPresent) m.fake.files().deleteFile(kListPath);
        // The first line is a good entry, but 0xFF is valid in neither UTF-8 nor GBK. The whole
        // list is refused, so the good line is not carried out either.
        if (std::string(c.name) == "NotText") m.list("C:\\T\\*.tmp\n\xFF\xFF\n");
        // Armed after the first click; earlier, it would have spoilt the run that is meant to
        // succeed.
        if (c.failing) m.fake.failCall(*c.failing);

        m.click();

        EXPECT_TRUE(m.exists("C:\\T\\a.tmp"));
        EXPECT_TRUE(m.grid().empty());  // no stale outcomes that look like this run's
        const auto boxes = m.fake.messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].title, std::optional<std::string>("错误："));
    }
}

// The byte 0xC1 never occurs in valid UTF-8, so this list cannot pass as that and has to be read
// as GBK. The row then shows the path as UTF-8, without the field after the tab.
TEST(CleanupRun, GbkListIsReadAsChinese) {
    Machine m;
    m.make({"C:\\临时\\旧文件.tmp"});
    m.make({"C:\\临时\\保留.txt"});
    // "C:\临时\*.tmp" and a second field, in GBK.
    m.list("C:\\\xC1\xD9\xCA\xB1\\*.tmp\t\xCB\xB5\xC3\xF7\r\n");
    m.click();
    EXPECT_EQ(m.grid(), (std::vector<std::vector<std::string>>{{"C:\\临时\\*.tmp", "全部清除"}}));
    EXPECT_FALSE(m.exists("C:\\临时\\旧文件.tmp"));
    EXPECT_TRUE(m.exists("C:\\临时\\保留.txt"));
}

TEST(CleanupRun, OnlyTheFirstFieldIsThePath) {
    Machine m;
    m.make({"C:\\T\\a.txt"});
    // A byte order mark and blanks stand before the path and a blank before the tab. They are
    // trimmed from the ends, while blanks inside a path survive, as the long entries above show.
    m.list("\xEF\xBB\xBF  C:\\T\\a.txt \t临时文件\tmore\n");
    m.click();
    EXPECT_EQ(m.grid(), (std::vector<std::vector<std::string>>{{"C:\\T\\a.txt", "清除完毕"}}));
}

// Guards the list that goes out with the program: files in places it names must go, and neighbours
// such as cookies, history and saved logins must stay. Whoever adds a line to that list should add
// a path to one of the two vectors here.
TEST(CleanupShippedList, CleansTemporaryFilesAndCachesAndNothingElse) {
    // The macro is a string literal joined to the path at compile time, so the real list from the
    // source tree is read. Binary mode keeps its line ends and bytes as they are.
    std::ifstream in(XL_SOURCE_DIR "/tools/filelist.edb", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Machine m;
    m.list(bytes.str());
    const std::string local = "C:\\Users\\用户\\AppData\\Local";
    // The desktop's user, whose hive is not loaded: their places are the profile's defaults.
    m.fake.profiles().setProfileList(
        {.profilesFolder = "C:\\Users",
         .profiles = {{std::string(fake::kFakeUserSid), "C:\\Users\\用户", false}}});
    m.fake.setEnvironment("USERPROFILE", "C:\\Users\\用户");
    m.fake.setEnvironment("SystemRoot", "C:\\Windows");
    m.fake.setEnvironment("ProgramData", "C:\\ProgramData");
    m.fake.setEnvironment("ProgramFiles", "C:\\Program Files");
    const std::string chrome = local + "\\Google\\Chrome\\User Data\\Default";
    // Some of these lie in subfolders, such as Temp\sub\deeper.tmp, so the lines for those places
    // must reach below their own folder.
    const std::vector<std::string> gone = {
        local + "\\Temp\\~setup.tmp",
        local + "\\Temp\\noext",
        local + "\\Temp\\sub\\deeper.tmp",
        "C:\\Windows\\Temp\\cab_1.log",
        "C:\\Windows\\SoftwareDistribution\\Download\\a1\\x.cab",
        "C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportArchive\\r1\\Report.wer",
        "C:\\Windows\\Minidump\\010124-1.dmp",
        local + "\\CrashDumps\\app.exe.12.dmp",
        local + "\\Microsoft\\Windows\\Explorer\\thumbcache_256.db",
        chrome + "\\Cache\\Cache_Data\\f_000001",
        chrome + "\\Code Cache\\js\\index"};
    const std::vector<std::string> left = {local + "\\report.doc",
                                           chrome + "\\Cookies",
                                           chrome + "\\History",
                                           chrome + "\\Login Data",
                                           "C:\\Windows\\notepad.exe",
                                           "C:\\Windows\\SoftwareDistribution\\DataStore\\DataStore.edb",
                                           "C:\\Windows\\Temp\\locked.dat",
                                           "C:\\Users\\用户\\Documents\\a.tmp"};
    for (const std::string& p : gone) m.make({p});
    for (const std::string& p : left) m.make({p});
    // This makes locked.dat the one file in the Windows temporary folder that stays, and so gives
    // the second row its count of 1.
    m.fake.setAttributes("C:\\Windows\\Temp\\locked.dat", kReadOnly);

    m.click();

    const auto rows = m.grid();
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[1].find("受保护"), std::string::npos);  // no shipped line reaches a protected place
    }
    // The first two rows are compared in full, so changing the order at the top of the shipped
    // list needs a change here.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"%TEMP%\\*.*", "全部清除"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"%SystemRoot%\\Temp\\*.*", "1个文件无法清除"}));
    for (const std::string& path : gone) EXPECT_FALSE(m.exists(path)) << path;
    for (const std::string& path : left) EXPECT_TRUE(m.exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_directory(m.fake.localPath(local + "\\Temp\\sub")));  // folders stay
}

}  // namespace
}  // namespace xl
