// Keeps the UI thread serving hand-overs while a test waits for other threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the UI thread's event loop and synchronous hand-overs until done() holds or the
// time-out passes; returns done(). The time-out only bounds a hang: a loaded machine may take
// many seconds for what a quiet one does at once.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the event loop for the given time.
void PumpFor(std::chrono::milliseconds time);

// Lets the background tasks a test started finish (serving their hand-overs) before the window
// they hand work to goes; succeeds when they did within the time-out, else names the tasks still
// queued or running.
::testing::AssertionResult FinishBackgroundTasks(
    std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace testsupport
