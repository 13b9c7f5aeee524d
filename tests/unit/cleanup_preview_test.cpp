/*
 * Runs the clean-up page from start to finish on a fake machine: a list file names what to delete,
 * the page shows a preview, and the button deletes. Each test lays out files, writes the list,
 * triggers the page change or the click through the program's own routines, waits for the workers,
 * and then compares the table's columns and the files left on disk. Together they fix the wording
 * and sizes of each row, the protected places, and how far a nested walk goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "tools/clean_entry.h"
#include "tools/cleanup.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl {
namespace {

const std::string kListPath = "C:\\Program Files\\Xiuling\\filelist.edb";

// Receives the window's events and drops them, so that a routine runs only when a test delivers
// its event through Machine::events.
struct NoEvents final : EventSink {
    void deliver(ControlId, Event) noexcept override {}
};

// A machine with Windows' places where Windows has them, the program and its list.
struct Machine {
    // The environment is set before a test can deliver its first event, so the routines find these
    // folders in place.
    Machine() {
        fake.window().showStartWindow(kWindowDefinition, noEvents);
        fake.setEnvironment("SystemRoot", "C:\\Windows");
        fake.setEnvironment("ProgramFiles", "C:\\Program Files");
        fake.setEnvironment("USERPROFILE", "C:\\Users\\bob");
    }
    fake::FakeHost fake;
    NoEvents noEvents;
    ProgramState state;
    BoundEvents events{fake.host(), state};

    void list(const std::string& text) { fake.writeFile(kListPath, text); }
    void file(const std::string& path, std::size_t size = 1) { fake.writeFile(path, std::string(size, 'x')); }
    bool exists(const std::string& path) const { return fake.readFile(path).has_value(); }
    // Goes past the fake host to make a real symbolic link on the local disk. The parent folder
    // must exist first, or creating the link would fail.
    void link(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(fake.localPath(from)).parent_path());
        std::filesystem::create_directory_symlink(fake.localPath(to), fake.localPath(from));
    }
    // The page selected and its change delivered to the program's routines.
    void showPage() {
        fake.selectPage(page::kCleanup);
        events.deliver(ctl::高级选择夹1, Event::PageChanged);
        // The routines may leave work to background threads; reading the table before they have
        // finished would give half-filled rows.
        fake.joinWorkers();
    }
    void click() {
        events.deliver(ctl::按钮2, Event::Click);
        fake.joinWorkers();
    }
    // The cells of one column from top to bottom, counted from 0. A row too short for the column
    // gives an empty text, so it shows up as a difference instead of a read past its end.
    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (const auto& row : fake.control(ctl::高级表格1).grid)
            out.push_back(static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : "");
        return out;
    }
    std::string total() const { return fake.control(ctl::标签_清理合计).caption; }
};

// Entries may overlap, and the total adds up the rows: a.tmp and b.tmp fall under both the first
// and the fourth entry and count twice, giving 2 + 1 + 3 + 1 = 7 files. Sizes are in steps of 1024
// with one decimal: 100 + 2048 = 2148 bytes show as 2.1 KB, and 3565158 bytes as 3.4 MB.
TEST(CleanupPreview, ShowsWhatEachEntryWouldRemoveAndDeletesNothing) {
    Machine m;
    m.file("C:\\T\\a.tmp", 100);
    m.file("C:\\T\\b.tmp", 2048);
    m.file("C:\\T\\keep.txt", 7);
    m.file("C:\\T\\big.bin", 3565158);
    m.file("C:\\T\\n\\deep.tmp", 1024);
    m.file("C:\\Windows\\System32\\x.dll", 10);
    m.file("C:\\Users\\bob\\top.tmp", 10);
    m.file("C:\\Users\\bob\\AppData\\Local\\Temp\\t.tmp", 10);
    m.list(
        "C:\\T\\*.tmp\nC:\\T\\big.bin\nC:\\T\\none.bin\nC:\\T\\*.tmp\t递归\nC:\\Windows\\System32\\*.*\n"
        "C:\\Users\\bob\\*.tmp\t递归\n");

    m.showPage();

    // The preview fills the size column alone; the outcome column still says that no entry has
    // been processed.
    EXPECT_EQ(m.column(1), std::vector<std::string>(6, "未处理"));
    EXPECT_EQ(m.column(2),
              (std::vector<std::string>{"2个文件，2.1 KB", "1个文件，3.4 MB", "0个文件", "3个文件，3.1 KB",
                                        "受保护，未清除", "1个文件，10 B，1个文件受保护"}));
    EXPECT_EQ(m.total(), "可释放 3.4 MB（7个文件）");
    for (const char* path :
         {"C:\\T\\a.tmp", "C:\\T\\big.bin", "C:\\T\\n\\deep.tmp", "C:\\Users\\bob\\top.tmp"})
        EXPECT_TRUE(m.exists(path)) << path;
}

TEST(CleanupPreview, AfterTheCleanUpEachRowShowsWhatItFreed) {
    Machine m;
    m.file("C:\\T\\a.tmp", 1536);
    m.file("C:\\T\\ro.tmp", 5);
    // With this attribute the file cannot be deleted. Its row reports one failure and counts only
    // the 1536 bytes of a.tmp, which is 1.5 KB.
    m.fake.setAttributes("C:\\T\\ro.tmp", 1);
    m.file("C:\\T\\one.bin", 10);
    m.list("C:\\T\\*.tmp\nC:\\T\\one.bin\nC:\\T\\gone.bin\n");
    m.showPage();
    m.click();
    EXPECT_EQ(m.column(1), (std::vector<std::string>{"1个文件无法清除", "清除完毕", "找不到文件"}));
    EXPECT_EQ(m.column(2), (std::vector<std::string>{"已释放 1.5 KB", "已释放 10 B", "已释放 0 B"}));
    // 1536 + 10 = 1546 bytes, still 1.5 KB after rounding; the 5 bytes of ro.tmp are not in it.
    EXPECT_EQ(m.total(), "共释放 1.5 KB");
    // The button must be usable again once the run is over.
    EXPECT_FALSE(m.fake.control(ctl::按钮2).disabled);
}

TEST(CleanupProtected, NoListReachesAProtectedPlace) {
    struct Case {
        const char* entry;
        const char* outcome;
    } cases[] = {
        {"C:\\Windows\\System32\\x.dll", "受保护，未清除"},
        {"C:\\Windows\\System32\\*.*", "受保护，未清除"},
        {"C:\\root.txt", "受保护，未清除"},
        {"C:\\T\\..\\Windows\\System32\\x.dll", "受保护，未清除"},
        {"C:\\T\\sys\\x.dll", "受保护，未清除"},  // through a link into System32
        {"C:\\T\\sys\\*.dll", "受保护，未清除"},
        {"C:\\Users\\bob\\Documents\\*.*", "受保护，未清除"},
        {"C:\\Program Files\\App\\*.*\t递归", "受保护，未清除"},
        {"C:\\Windows\\Temp\\*.*", "全部清除"},
        {"C:\\Users\\bob\\*.*\t递归", "全部清除，2个文件受保护"},
    };
    // A fresh machine for each entry, so that no case sees what an earlier one deleted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Machine m;
        // These files must survive every entry, also the last two, which do clear something. The
        // final case meets two of them, d.doc and ntuser.dat, and reports them as its two
        // protected files.
        const std::vector<std::string> kept = {
            "C:\\Windows\\System32\\x.dll", "C:\\root.txt", "C:\\Users\\bob\\Documents\\d.doc",
            "C:\\Users\\bob\\ntuser.dat", "C:\\Program Files\\App\\sub\\app.exe"};
        for (const std::string& p : kept) m.file(p);
        m.file("C:\\Windows\\Temp\\t.tmp");
        m.file("C:\\Users\\bob\\AppData\\Local\\Temp\\t.tmp");
        m.link("C:\\T\\sys", "C:\\Windows\\System32");
        m.list(std::string(c.entry) + "\n");
        // No page is shown first: the clean-up must hold to the protection by itself, without a
        // preview before it.
        m.click();
        EXPECT_EQ(m.column(1), std::vector<std::string>{c.outcome});
        for (const std::string& p : kept) EXPECT_TRUE(m.exists(p)) << p;
    }
}

TEST(CleanupNested, TakesTheFilesBelowKeepsFoldersAndNeverEntersALink) {
    Machine m;
    std::string deep = "C:\\Cache";
    // A chain of 35 nested folders, depths 0 to 34, each with one matching file. It goes two
    // levels past the limit, so the files at 33 and 34 must remain.
    for (int depth = 0; depth <= 34; ++depth) {
        m.file(deep + "\\f.tmp");
        deep += "\\d";
    }
    m.file("C:\\Elsewhere\\precious.tmp");
    // precious.tmp matches the pattern, so it survives only if the walk stays out of the link.
    m.link("C:\\Cache\\link", "C:\\Elsewhere");
    m.list("C:\\Cache\\*.tmp\t递归\n");
    m.click();

    // The row says that the walk stopped short: files may be left below.
    EXPECT_EQ(m.column(1), std::vector<std::string>{"全部清除，未查完（已达层数或时间上限）"});
    std::string path = "C:\\Cache";
    for (int depth = 0; depth <= 34; ++depth) {
        SCOPED_TRACE(depth);
        // Depth 32 is the deepest a walk goes.
        EXPECT_EQ(m.exists(path + "\\f.tmp"), depth > kMaxWalkDepth);
        // Folders stay even when the clean-up has emptied them.
        EXPECT_TRUE(std::filesystem::is_directory(m.fake.localPath(path)));
        path += "\\d";
    }
    EXPECT_TRUE(m.exists("C:\\Elsewhere\\precious.tmp"));
}

TEST(CleanupNested, FoldersThatCannotBeListedShowInTheRow) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string outcome;
    } cases[] = {
        {"the rest went", {"C:\\Cache\\a.tmp", "C:\\Cache\\x\\b.tmp"}, "全部清除，2个文件夹无法读取"},
        {"nothing else found", {}, "找不到文件，2个文件夹无法读取"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.fake.makeDirectory("C:\\Cache\\x");
        for (const std::string& f : c.files) m.file(f);
        m.file("C:\\Cache\\locked\\in.tmp");
        m.file("C:\\Cache\\x\\locked\\in.tmp");
        // Fails the listing of both "locked" folders, one directly below the start and one a level
        // deeper, hence the count of 2. The walk must carry on past them, and the in.tmp files
        // inside are never seen, which is why the second case finds nothing.
        m.fake.failCall(fake::HostCall::ListFolder,
                        [](std::string_view folder) { return folder.ends_with("\\locked"); });
        m.list("C:\\Cache\\*.tmp\t递归\n");
        m.click();
        EXPECT_EQ(m.column(1), std::vector<std::string>{c.outcome});
        for (const std::string& f : c.files) EXPECT_FALSE(m.exists(f)) << f;
    }
}

TEST(CleanupNested, WithoutTheSecondFieldSubfoldersAreLeftAlone) {
    // The second field must be exactly 递归. The last text merely begins with it, so a test for the
    // prefix would wrongly go into the subfolder.
    for (const char* second : {"", "\t说明", "\t递归以外"}) {
        SCOPED_TRACE(second);
        Machine m;
        m.file("C:\\Cache\\a.tmp");
        m.file("C:\\Cache\\sub\\b.tmp");
        m.list(std::string("C:\\Cache\\*.tmp") + second + "\n");
        m.click();
        EXPECT_FALSE(m.exists("C:\\Cache\\a.tmp"));
        EXPECT_TRUE(m.exists("C:\\Cache\\sub\\b.tmp"));
    }
}

}  // namespace
}  // namespace xl
