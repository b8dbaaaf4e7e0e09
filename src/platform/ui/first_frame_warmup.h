// The process-wide set-up of the first frame's text and drawing, done on a thread of its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ui {

// The first text and the first blended line a process draws set up state that stays for the
// process's life: fontconfig's configuration and caches (some 10 ms), Qt's font list, the drawing
// threads the raster engine hands long spans to (a few ms, as they are made). Left to the UI
// thread they would all land in the main window's making and first frame. This thread does them
// while the UI thread makes the application object and the main window.
//
// Made just before the application object; ApplicationMade once that object exists; gone before
// it goes. Nothing here is needed for correctness: whatever the thread has not done yet, the first
// user does, and fontconfig and Qt keep the first state made.
class FirstFrameWarmup {
 public:
  // Starts reading the font configuration.
  FirstFrameWarmup();
  // Drops what has not started and waits for the thread.
  ~FirstFrameWarmup();
  FirstFrameWarmup(const FirstFrameWarmup&) = delete;
  FirstFrameWarmup& operator=(const FirstFrameWarmup&) = delete;

  // Waits for the font configuration, which the UI thread's first text would otherwise read a
  // second time, then lets the thread go on with what needs the application object: the drawing
  // threads, Qt's font list and the application icon.
  void ApplicationMade();

 private:
  enum class Next { Wait, Go, Stop };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool configured_ = false;
  Next next_ = Next::Wait;
  std::thread thread_;
};

}  // namespace ui
