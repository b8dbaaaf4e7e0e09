// Event-loop pumping for tests that wait on the UI thread.
#include "support/pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

#include "concurrency/pool.h"
#include "ui/dispatch.h"

namespace testsupport {

// Each pass checks done() first, then serves synchronous hand-overs, runs Qt events for up to 5 ms
// and yields. A condition that already holds returns at once without any pumping. Past the
// deadline it asks done() once more, so a condition that became true during the last pass still
// counts.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    ui::ProcessSynchronous();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::yield();
  }
  return true;
}

// Runs the same two steps with no condition to stop it and no yield, so it busy-loops for the
// whole time.
void PumpFor(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    ui::ProcessSynchronous();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

::testing::AssertionResult FinishBackgroundTasks(std::chrono::milliseconds timeout) {
  // WaitForTasks with a zero wait only checks whether all tasks are done; pumping in between lets
  // tasks that hand work to the UI thread finish.
  const bool finished =
      PumpUntil([] { return concurrency::WaitForTasks(std::chrono::milliseconds(0)); }, timeout);
  // What the tasks queued for the UI thread on their way out.
  QCoreApplication::processEvents();
  if (finished) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "background tasks unfinished after " << timeout.count() << " ms:";
  // Each unfinished task is named on its own line.
  for (const std::string& task : concurrency::UnfinishedTasks()) failure << "\n  " << task;
  return failure;
}

}  // namespace testsupport
