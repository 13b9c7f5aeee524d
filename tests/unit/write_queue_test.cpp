// The queue of control writes that workers hand to the user-interface thread.
#include "host/win32/write_queue.h"

#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <thread>
#include <vector>

namespace xl::win32 {
namespace {

// What the writes did, in the order they ran: "caption <control> <text>" or a plain write's name.
struct Applied {
    std::vector<std::string> log;
    WriteQueue::CaptionWrite caption() {
        return [this](ControlId c, const std::string& text) {
            log.push_back("caption " + std::to_string(c) + " " + text);
        };
    }
    WriteQueue::Write write(std::string name) {
        return [this, name] { log.push_back(name); };
    }
};

TEST(WriteQueue, ACaptionReplacesTheControlsWaitingOneUnlessAPlainWriteCameBetween) {
    struct Step {
        ControlId captionOf;  // 0: a plain write
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> applied;
    };
    const Case cases[] = {
        {"a run of captions to one control: the last text", {{1, "a"}, {1, "b"}, {1, "c"}}, {"caption 1 c"}},
        {"another control's caption in between: the last text, where the first was",
         {{1, "a"}, {2, "x"}, {1, "b"}},
         {"caption 1 b", "caption 2 x"}},
        {"a plain write in between keeps the order",
         {{1, "a"}, {0, "w"}, {1, "b"}},
         {"caption 1 a", "w", "caption 1 b"}},
        {"a run after a plain write still coalesces", {{0, "w"}, {2, "x"}, {2, "y"}}, {"w", "caption 2 y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteQueue queue;
        Applied applied;
        for (const Step& s : c.steps) {
            if (s.captionOf == 0)
                queue.push(applied.write(s.text));
            else
                queue.pushCaption(s.captionOf, s.text, applied.caption());
        }
        queue.applyWaiting();
        EXPECT_EQ(applied.log, c.applied);
        EXPECT_EQ(queue.size(), 0u);
    }
}

TEST(WriteQueue, AsksForOneWakeUpUntilTheUiThreadTakesIt) {
    WriteQueue queue;
    Applied applied;
    EXPECT_TRUE(queue.push(applied.write("a")));
    EXPECT_FALSE(queue.push(applied.write("b")));
    EXPECT_FALSE(queue.pushCaption(1, "t", applied.caption()));
    queue.woken();
    queue.applyWaiting();
    // Once woken, the next write asks again; a caption after the queue was emptied is never merged into
    // a write that has already run.
    EXPECT_TRUE(queue.pushCaption(1, "u", applied.caption()));
    queue.woken();
    queue.applyWaiting();
    EXPECT_EQ(applied.log, (std::vector<std::string>{"a", "b", "caption 1 t", "caption 1 u"}));
}

TEST(WriteQueue, AStateWriteReplacesTheSameStatesWaitingWriteOnly) {
    WriteQueue queue;
    Applied applied;
    queue.pushLatest(7, applied.write("row 1"));
    queue.push(applied.write("cell 1"));
    queue.pushLatest(8, applied.write("bar 10"));
    queue.pushLatest(7, applied.write("row 2"));  // row 1 never shows
    queue.push(applied.write("cell 2"));
    queue.pushLatest(7, applied.write("row 3"));
    queue.applyWaiting();
    // Once applied, a state's write is not taken back by the next one.
    queue.pushLatest(7, applied.write("row 4"));
    queue.applyWaiting();
    EXPECT_EQ(applied.log, (std::vector<std::string>{"cell 1", "bar 10", "cell 2", "row 3", "row 4"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(WriteQueue, ASliceStopsWhenTimeIsUpAndAsksToBeWokenForTheRest) {
    WriteQueue queue;
    Applied applied;
    for (const char* name : {"a", "b", "c", "d"}) queue.push(applied.write(name));
    queue.woken();
    int asked = 0;
    EXPECT_TRUE(queue.applyUntil([&] { return ++asked == 2; }));  // time is up after the second write
    EXPECT_EQ(applied.log, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(queue.push(applied.write("e")));  // the caller's wake-up is the one outstanding
    EXPECT_FALSE(queue.applyUntil([] { return false; }));
    EXPECT_EQ(applied.log, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(queue.applyUntil([] { return true; }));  // nothing left: no wake-up needed
}

TEST(WriteQueue, AWriteThatAppliesTheQueueAgainLeavesTheRestInOrder) {
    // A write that pumps messages (a message box) meets the next wake-up inside itself.
    WriteQueue queue;
    std::vector<std::string> log;
    queue.push([&] {
        log.push_back("box");
        queue.applyWaiting();
    });
    queue.push([&] { log.push_back("after 1"); });
    queue.push([&] { log.push_back("after 2"); });
    queue.applyWaiting();
    EXPECT_EQ(log, (std::vector<std::string>{"box", "after 1", "after 2"}));
}

TEST(WriteQueue, ApplyingWhatWaitsEndsWhileAWorkerKeepsWriting) {
    // A worker's read applies what was queued before it; a second worker writing cells as fast as the list
    // takes them (here: each cell applied queues the next) must not keep the read, and the window, waiting.
    WriteQueue queue;
    std::vector<int> rows;
    WriteQueue::CellWrite cell;
    cell = [&](ControlId list, int row, int, const std::string&) {
        rows.push_back(row);
        queue.pushCell(list, row + 1, 0, "x", cell);
        if (row == 0) queue.push([&rows] { rows.push_back(-1); });
    };
    queue.pushCell(5, 0, 0, "x", cell);
    queue.applyWaiting();
    EXPECT_EQ(rows, (std::vector<int>{0}));
    queue.applyWaiting();  // the next round: row 1 was queued before the plain write, and both before it
    EXPECT_EQ(rows, (std::vector<int>{0, 1, -1}));
    EXPECT_GT(queue.size(), 0u);  // row 2 waits for its wake-up
}

TEST(WriteQueue, ASteppedWriteLetsTheWindowAnswerBetweenItsStepsAndKeepsItsPlace) {
    // Twenty thousand rows made a slice at a time: time may be up after any step, and what was queued after
    // the stepped write runs only once it is done.
    WriteQueue queue;
    std::vector<std::string> log;
    int made = 0;
    queue.pushSteps([&] {
        made += 500;
        log.push_back("rows " + std::to_string(made));
        return made == 1500;
    });
    queue.push([&] { log.push_back("after"); });
    int asked = 0;
    EXPECT_TRUE(queue.applyUntil([&] { return ++asked == 2; }));  // time is up after the second step
    EXPECT_EQ(log, (std::vector<std::string>{"rows 500", "rows 1000"}));
    queue.applyWaiting();
    EXPECT_EQ(log, (std::vector<std::string>{"rows 500", "rows 1000", "rows 1500", "after"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(WriteQueue, ClearDropsEveryWaitingWrite) {
    WriteQueue queue;
    Applied applied;
    queue.push(applied.write("a"));
    queue.pushCaption(1, "t", applied.caption());
    queue.clear();
    queue.applyWaiting();
    EXPECT_TRUE(applied.log.empty());
}

TEST(WriteQueue, CellWritesGatherInOneBatchPerListAndTheLastTextWins) {
    WriteQueue queue;
    std::vector<std::string> log;
    const WriteQueue::CellWrite cell = [&log](ControlId list, int row, int column, const std::string& text) {
        log.push_back(std::to_string(list) + ":" + std::to_string(row) + "," + std::to_string(column) + "=" +
                      text);
    };
    // A worker stepping through ten thousand rows, with the current row and the bar beside the cells.
    for (int row = 0; row < 10000; ++row) {
        queue.pushLatest(1, [&log, row] { log.push_back("current " + std::to_string(row)); });
        queue.pushCell(5, row, 1, "未处理", cell);
        queue.pushCell(5, row, 1, "清除完毕", cell);
        queue.pushCell(5, row, 2, "已释放 1 B", cell);
        queue.pushLatest(2, [&log, row] { log.push_back("bar " + std::to_string(row)); });
        ASSERT_LE(queue.size(), 3u) << "the batch, the current row and the bar";
    }
    queue.applyWaiting();
    ASSERT_EQ(log.size(), 20002u);
    EXPECT_EQ(log[0], "5:0,1=清除完毕");
    EXPECT_EQ(log[1], "5:0,2=已释放 1 B");
    EXPECT_EQ(log[19999], "5:9999,2=已释放 1 B");
    EXPECT_EQ(log[20000], "current 9999");
    EXPECT_EQ(log[20001], "bar 9999");
}

TEST(WriteQueue, APlainWriteClosesTheBatchesBeforeIt) {
    // The rows may change under a plain write (a new row count): cells written after it land after it.
    WriteQueue queue;
    std::vector<std::string> log;
    const WriteQueue::CellWrite cell = [&log](ControlId list, int row, int, const std::string& text) {
        log.push_back(std::to_string(list) + ":" + std::to_string(row) + "=" + text);
    };
    queue.pushCell(5, 0, 1, "a", cell);
    queue.pushCell(6, 0, 1, "other list", cell);
    queue.push([&log] { log.push_back("rows 0"); });
    queue.pushCell(5, 0, 1, "b", cell);
    queue.pushCell(5, 1, 1, "c", cell);
    queue.applyWaiting();
    EXPECT_EQ(log, (std::vector<std::string>{"5:0=a", "6:0=other list", "rows 0", "5:0=b", "5:1=c"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(WriteQueue, ASliceCanEndInsideABatchAndTheRestFollows) {
    WriteQueue queue;
    std::vector<int> rows;
    const WriteQueue::CellWrite cell = [&rows](ControlId, int row, int, const std::string&) {
        rows.push_back(row);
    };
    for (int row = 0; row < 5; ++row) queue.pushCell(5, row, 0, "x", cell);
    int asked = 0;
    EXPECT_TRUE(queue.applyUntil([&] { return ++asked == 2; }));
    EXPECT_EQ(rows, (std::vector<int>{0, 1}));
    EXPECT_FALSE(queue.pushCell(5, 7, 0, "x", cell)) << "joins the batch; the wake-up is outstanding";
    EXPECT_FALSE(queue.applyUntil([] { return false; }));
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 7}));
    // Emptied, the queue asks for a wake-up with the next write.
    EXPECT_TRUE(queue.pushCell(5, 8, 0, "x", cell));
}

TEST(WriteQueue, EachWorkersWritesLandInItsOwnOrder) {
    // Two workers write while the UI thread applies: whatever the interleaving, each worker's writes run in
    // the order it made them, and none is lost (no captions here, so nothing coalesces).
    constexpr int kWrites = 2000;
    WriteQueue queue;
    std::vector<int> seen[2];
    std::atomic<int> running{2};
    auto worker = [&](int w) {
        for (int i = 0; i < kWrites; ++i) queue.push([&seen, w, i] { seen[w].push_back(i); });
        --running;
    };
    std::thread a(worker, 0), b(worker, 1);
    while (running > 0) queue.applyWaiting();
    a.join();
    b.join();
    queue.applyWaiting();
    for (const std::vector<int>& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kWrites));
        for (int i = 0; i < kWrites; ++i) ASSERT_EQ(s[static_cast<std::size_t>(i)], i);
    }
}

}  // namespace
}  // namespace xl::win32
