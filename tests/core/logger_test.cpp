// Logger: entries stored on the UI thread, scroll-bar sizing for 25-pixel rows, early entries.
#include "core/logger.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/fake_controls.h"
#include "support/pump.h"
#include "ui/dispatch.h"

using testsupport::FakePaintTarget;
using testsupport::FakeScrollBar;

namespace {

// One row of the table below: grid height in pixels, how many entries are written, and the
// scroll-bar state expected after the last write.
struct ScrollCase {
  double gridHeight;
  int entries;
  bool visible;
  double max;
  double viewport;  // -1: not set
};

}  // namespace

TEST(Logger, SizesScrollBarForTwentyFivePixelRows) {
  // Rows are 25 pixels and the header takes the first 25, so 275 pixels leave 250, which is ten
  // rows. Eleven entries give max 11 × 25 = 275 and viewport 10 × 25 = 250. At 274.9 pixels only
  // nine whole rows fit below the header, so the viewport is 225 and ten entries (250) already
  // overflow.
  const ScrollCase cases[] = {
      {275, 10, false, 0, -1},      // ten rows fit under the header row
      {275, 11, true, 275, 250},    // the eleventh shows the bar
      {274.9, 10, true, 250, 225},  // 274.9 pixels hold nine whole rows
  };
  for (const auto& c : cases) {
    Logger log;
    FakePaintTarget grid(c.gridHeight);
    FakeScrollBar bar;
    log.Grid = &grid;
    log.ScrollBar = &bar;
    for (int i = 0; i < c.entries; ++i) log.WriteLine("Sarvelion", "entry " + std::to_string(i));
    SCOPED_TRACE(c.gridHeight);
    SCOPED_TRACE(c.entries);
    EXPECT_EQ(bar.visible, c.visible);
    EXPECT_EQ(bar.max, c.max);
    EXPECT_EQ(bar.viewport, c.viewport);
    // Each WriteLine repaints the bound grid once, whether or not the bar changed.
    EXPECT_EQ(grid.repaints, c.entries);
  }
}

TEST(Logger, EntryHasLocalTimeSourceAndMessage) {
  Logger log;
  log.WriteLineB("Kelm Copy Trader", "Copied");
  ASSERT_EQ(log.Entries.size(), 1u);
  EXPECT_EQ(log.Entries[0]->Source, "Kelm Copy Trader");
  EXPECT_EQ(log.Entries[0]->Message, "Copied");
  // Only the date's shape is checked, not its value: two-digit day and month, a four-digit year,
  // then hours, minutes and seconds.
  EXPECT_TRUE(std::regex_match(log.Entries[0]->Date, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)")))
      << log.Entries[0]->Date;
}

TEST(Logger, EntriesBeforeBindingAreKeptAndShownOnceBound) {
  Logger log;
  log.WriteLine("Sarvelion", "early");
  FakePaintTarget grid(250);
  FakeScrollBar bar;
  log.Grid = &grid;
  log.ScrollBar = &bar;
  log.WriteLine("Sarvelion", "late");
  ASSERT_EQ(log.Entries.size(), 2u);
  EXPECT_EQ(log.Entries[0]->Message, "early");
  // Only the second write repaints. The first came while no grid was bound, yet its entry is kept
  // and stays first.
  EXPECT_EQ(grid.repaints, 1);
}

TEST(Logger, WritersOnOtherThreadsWaitUntilTheUiThreadStoredTheirEntry) {
  Logger log;
  FakePaintTarget grid(250);
  FakeScrollBar bar;
  log.Grid = &grid;
  log.ScrollBar = &bar;
  constexpr int kThreads = 4, kEach = 200;
  std::atomic<int> returned{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        log.WriteLine("Sarvelion", std::to_string(t) + ":" + std::to_string(i));
        ++returned;
      }
    });
  }
  // Writers return only after the UI thread, pumped here, has stored their entry. So the count
  // reaching 800 means every entry is in the list, and the writers are joined only after that.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return returned == kThreads * kEach; }));
  for (auto& w : writers) w.join();
  ASSERT_EQ(log.Entries.size(), static_cast<size_t>(kThreads * kEach));
  // Each writer's entries keep their own order.
  std::vector<int> next(kThreads, 0);
  for (const auto& e : log.Entries) {
    // Messages are "thread:index". Threads interleave, but each thread's indices must still appear
    // as 0, 1, 2, … in list order.
    int t = std::stoi(e->Message.substr(0, e->Message.find(':')));
    EXPECT_EQ(std::stoi(e->Message.substr(e->Message.find(':') + 1)), next[t]++);
  }
  EXPECT_TRUE(bar.visible);
  // 800 entries of 25 pixels give a max of 20000.
  EXPECT_EQ(bar.max, kThreads * kEach * 25.0);
}
