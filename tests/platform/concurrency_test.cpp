// Event, pool and UI hand-over behaviour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/event.h"
#include "concurrency/pool.h"
#include "support/pump.h"
#include "ui/dispatch.h"

using namespace std::chrono_literals;

TEST(Event, ManualResetStaysSetUntilReset) {
  concurrency::Event e;
  EXPECT_FALSE(e.WaitFor(10ms));
  e.Set();
  EXPECT_TRUE(e.WaitFor(0ms));
  EXPECT_TRUE(e.WaitFor(0ms));
  e.Reset();
  EXPECT_FALSE(e.IsSet());
}

TEST(Event, SetFromAnotherThreadWakesWaiter) {
  concurrency::Event e;
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    e.Set();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(e.WaitFor(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  t.join();
}

TEST(Event, UiThreadWaitServesSynchronousHandovers) {
  // A worker that hands work to the UI thread before it sets the event the UI waits on must
  // not stall both until the time-out.
  ASSERT_TRUE(ui::IsUiThread());
  concurrency::Event reply;
  std::atomic<bool> ranOnUi{false};
  std::thread worker([&] {
    ui::Synchronize([&] { ranOnUi = ui::IsUiThread(); });
    reply.Set();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(reply.WaitFor(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_TRUE(ranOnUi);
  worker.join();
}

TEST(Synchronize, RunsAtOnceOnUiThreadAndRethrows) {
  int ran = 0;
  ui::Synchronize([&] { ++ran; });
  EXPECT_EQ(ran, 1);

  std::atomic<bool> caught{false};
  std::thread t([&] {
    try {
      ui::Synchronize([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "boom";
    }
  });
  EXPECT_TRUE(testsupport::PumpUntil([&] { return caught.load(); }));
  t.join();
}

TEST(Queue, RunsLaterOnUiThreadInOrder) {
  std::vector<int> seen;
  std::atomic<int> done{0};
  std::thread t([&] {
    for (int i = 0; i < 5; ++i)
      ui::Queue([&, i] {
        seen.push_back(i);
        ++done;
      });
  });
  t.join();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(testsupport::PumpUntil([&] { return done == 5; }));
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Pool, SixtyFourTasksMayBlockAtOnce) {
  concurrency::Event release;
  std::atomic<int> waiting{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 64; ++i) {
    concurrency::RunTask([&] {
      ++waiting;
      release.WaitFor(10s);
      ++finished;
    });
  }
  EXPECT_TRUE(testsupport::PumpUntil([&] { return waiting == 64; }));
  release.Set();
  EXPECT_TRUE(testsupport::PumpUntil([&] { return finished == 64; }));
}

TEST(Pool, WaitForTasksServesHandoversAndCountsWhatATaskHolds) {
  concurrency::Event release;
  std::atomic<bool> handedOver{false};
  std::atomic<bool> released{false};
  // Destroyed with the task, after it ran: part of the task as far as the wait is concerned.
  auto held = std::shared_ptr<int>(new int(0), [&](int* p) {
    std::this_thread::sleep_for(30ms);
    released = true;
    delete p;
  });
  concurrency::RunTask([&, held = std::move(held)] {
    release.WaitFor(10s);
    ui::Synchronize([&] { handedOver = true; });
  });
  EXPECT_FALSE(concurrency::WaitForTasks(30ms));
  release.Set();
  // The task's hand-over needs this (the UI) thread, which is inside the wait.
  EXPECT_TRUE(concurrency::WaitForTasks(10s));
  EXPECT_TRUE(handedOver);
  EXPECT_TRUE(released);
  EXPECT_TRUE(concurrency::WaitForTasks(0ms));
}

TEST(Pool, WaitForTasksToFinishOrParkWaitsForWorkNotForRepliesThatDoNotCome) {
  ASSERT_TRUE(concurrency::WaitForTasks(10s));
  concurrency::Event reply;
  concurrency::Event answered;
  std::atomic<int> parkedEnded{0};
  std::atomic<bool> working{true};
  // Two tasks wait for replies; one more works, then hands over to this (the UI) thread; one
  // pauses on an event for a moment, so it is soon at work again.
  for (concurrency::Event* event : {&reply, &answered}) {
    concurrency::RunTask([event, &parkedEnded] {
      event->WaitFor(10s);
      ++parkedEnded;
    });
  }
  std::atomic<bool> pauseEnded{false};
  concurrency::RunTask([&pauseEnded] {
    concurrency::Event pause;
    pause.WaitFor(200ms);
    pauseEnded = true;
  });
  concurrency::RunTask([&] {
    std::this_thread::sleep_for(100ms);
    ui::Synchronize([] {});
    working = false;
  });
  EXPECT_TRUE(concurrency::WaitForTasksToFinishOrPark(10s));
  EXPECT_FALSE(working);
  EXPECT_TRUE(pauseEnded);
  EXPECT_EQ(parkedEnded, 0);
  EXPECT_FALSE(concurrency::WaitForTasks(0ms));

  // A reply that came makes its task one at work again until it finished.
  answered.Set();
  EXPECT_TRUE(concurrency::WaitForTasksToFinishOrPark(10s));
  EXPECT_EQ(parkedEnded, 1);
  reply.Set();
  EXPECT_TRUE(concurrency::WaitForTasks(10s));
  EXPECT_EQ(parkedEnded, 2);
}

namespace {

void StartTaskWaitingFor(concurrency::Event& release) {
  concurrency::RunTask([&release] { release.WaitFor(10s); });
}

}  // namespace

// A wait that ran out names the tasks left by the function and line that started them.
TEST(Pool, AWaitThatRanOutNamesTheTasksStillRunning) {
  ASSERT_TRUE(concurrency::WaitForTasks(10s));
  concurrency::Event release;
  StartTaskWaitingFor(release);
  const auto running = [] {
    const auto tasks = concurrency::UnfinishedTasks();
    return tasks.size() == 1 && tasks[0].find("running for") != std::string::npos;
  };
  ASSERT_TRUE(testsupport::PumpUntil(running));
  const ::testing::AssertionResult waited = testsupport::FinishBackgroundTasks(30ms);
  release.Set();
  EXPECT_FALSE(waited);
  EXPECT_THAT(waited.message(), ::testing::HasSubstr("StartTaskWaitingFor"));
  EXPECT_THAT(waited.message(), ::testing::HasSubstr("concurrency_test.cpp:"));
  EXPECT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_TRUE(concurrency::UnfinishedTasks().empty());
}
