// Event-loop pumping for tests that wait on the UI thread.
#include "support/pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

#include "ui/dispatch.h"

namespace testsupport {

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

void PumpFor(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    ui::ProcessSynchronous();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

}  // namespace testsupport
