// Keeps the UI thread serving hand-overs while a test waits for other threads.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the UI thread's event loop and synchronous hand-overs until done() holds or the
// time-out passes; returns done().
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop for the given time.
void PumpFor(std::chrono::milliseconds time);

}  // namespace testsupport
