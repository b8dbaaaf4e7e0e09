// The process-wide set-up of the first frame's text and drawing, done on a thread of its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ui/first_frame_heap.h"

namespace ui {

// The first text and the first blended line a process draws set up state that stays for the
// process's life: fontconfig's configuration and caches (some 10 ms), Qt's font list, the drawing
// threads the raster engine hands long spans to (a few ms, as they are made). Left to the UI
// thread they would all land in the main window's making and first frame. This thread does them
// while the UI thread makes the application object and the main window; a second one faults in
// the heap the window is made and first drawn in (FirstFrameHeap).
//
// Made just before the application object; ApplicationMade once that object exists; gone before
// it goes. No text before WaitForFontConfiguration, or the UI thread reads the configuration a
// second time: correct, but the time this thread saves is spent twice. Nothing here is needed for
// correctness: whatever the thread has not done yet, the first user does, and fontconfig and Qt
// keep the first state made.
class FirstFrameWarmup {
 public:
  // Grows the heap for the first frame and starts faulting it in, and starts reading the font
  // configuration.
  FirstFrameWarmup();
  // Drops what has not started and waits for the thread.
  ~FirstFrameWarmup();
  FirstFrameWarmup(const FirstFrameWarmup&) = delete;
  FirstFrameWarmup& operator=(const FirstFrameWarmup&) = delete;

  // Lets the thread go on, once the configuration is read, with what needs the application
  // object: Qt's font list, then the drawing threads.
  void ApplicationMade();

  // On the UI thread, just before the first text of the first window: waits until the running
  // warm-up (if any) has read the font configuration, which that text would otherwise read a
  // second time. The UI thread makes what needs no text in the meantime.
  static void WaitForFontConfiguration();

 private:
  enum class Next { Wait, Go, Stop };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool configured_ = false;
  Next next_ = Next::Wait;
  FirstFrameHeap heap_;
  std::thread thread_;
};

}  // namespace ui
