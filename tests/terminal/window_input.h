// Input as the window system delivers it, for windows that stack: each click and key goes to a
// window, where a modal window blocks it as it blocks the trader's; and steps that run from a timer
// while real modal loops hold the test's call.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A left click at the middle of widget, delivered to its window.
inline void ClickThroughWindow(QWidget* widget) {
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// A key delivered to the window of widget; the window's focus widget takes it.
inline void KeyThroughWindow(QWidget* widget, Qt::Key key) {
  QTest::keyClick(widget->window()->windowHandle(), key);
}

// Clicks the edit and types text into it, key by key, through its window.
inline void TypeThroughWindow(QWidget* edit, const std::string& text) {
  ClickThroughWindow(edit);
  for (char c : text) QTest::keyClick(edit->window()->windowHandle(), c);
}

// The visible top-level window of that type, if any.
template <class Window>
Window* VisibleWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<Window*>(w); window && window->isVisible()) return window;
  return nullptr;
}

// Steps in order, each run once its condition holds, polled from a timer: modal loops that an
// action opens run while the test waits in Run. An action that opens a modal window is queued
// (Later), so that the timer goes on. A step whose condition does not come within the limit ends
// the run: every window but the main one is closed, so that no loop is left waiting, and Run returns the
// step's name.
class WindowSteps {
 public:
  // keep: the main window, which a run that is stuck leaves open.
  explicit WindowSteps(QWidget* keep) : keep_(keep) {}

  WindowSteps& Then(std::string name, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(name), std::move(ready), std::move(act)});
    return *this;
  }

  // Runs act from the event loop, outside the step that called it.
  static void Later(std::function<void()> act) { QTimer::singleShot(0, std::move(act)); }

  // Runs the steps; empty when all ran, else the name of the step that never came.
  std::string Run(std::chrono::milliseconds limitPerStep = std::chrono::seconds(20)) {
    std::size_t next = 0;
    std::string stuck;
    bool finished = steps_.empty();
    auto since = std::chrono::steady_clock::now();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (finished) return;
      if (steps_[next].ready()) {
        const std::size_t at = next++;
        since = std::chrono::steady_clock::now();
        finished = next == steps_.size();
        steps_[at].act();
        return;
      }
      if (std::chrono::steady_clock::now() - since < limitPerStep) return;
      stuck = steps_[next].name;
      finished = true;
      CloseOpenWindows(keep_);
    });
    timer.start(20);
    while (!finished) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The modal windows the steps opened are closed by the steps themselves.
    while (QApplication::activeModalWidget() && std::chrono::steady_clock::now() - since < limitPerStep)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (QApplication::activeModalWidget()) {
      if (stuck.empty()) stuck = "(a modal window left open)";
      CloseOpenWindows(keep_);
    }
    return stuck;
  }

  // Closes the modal windows, the last opened first, then every other window but keep: a window
  // the input never reached may hold a loop of its own.
  static void CloseOpenWindows(QWidget* keep) {
    for (int i = 0; i < 20; ++i) {
      QWidget* open = QApplication::activeModalWidget();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (!open && w != keep && w->isVisible()) open = w;
      if (!open) return;
      open->close();
      QApplication::processEvents();
    }
  }

 private:
  struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  QWidget* keep_;
  std::vector<Step> steps_;
};

}  // namespace testsupport
