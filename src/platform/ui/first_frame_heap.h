// The heap the main window is made and first drawn in, faulted in beside the UI thread.
#pragma once

#include <cstddef>
#include <thread>

namespace ui {

// The first time a process touches a page of memory costs a page fault. The main window's making
// and first frame touch about 1,300 new heap pages on the UI thread: the widgets, then the
// window's backing store (3.6 MB at 1280x720). On a virtual machine a fault costs 5-12 us, so
// those faults alone cost the first frame 10 ms or more.
//
// Made on the UI thread before the application object: the C library then serves blocks up to
// kBytes from the heap rather than from a mapping of their own (as it does by itself once such a
// block has been freed), and the heap grows by kBytes at once. A thread of its own, below the UI
// thread's priority, then faults those pages in, so that the UI thread finds them present. It
// only reads them, since the UI thread may already be using them: nothing the program computes
// changes. Where the heap does not grow in one piece (another allocator, as under the sanitizers,
// or a heap that cannot grow), there is nothing to touch.
class FirstFrameHeap {
 public:
  // The window's first backing store and what the making allocates besides, with room to spare.
  static constexpr std::size_t kBytes = 8u << 20;

  FirstFrameHeap();
  // Waits for the thread. From then on the heap gives memory back to the system again once more
  // than twice kBytes lies free at its end.
  ~FirstFrameHeap();
  FirstFrameHeap(const FirstFrameHeap&) = delete;
  FirstFrameHeap& operator=(const FirstFrameHeap&) = delete;

  // The grown part of the heap, page-aligned; empty when the heap did not grow.
  const char* Begin() const { return begin_; }
  const char* End() const { return end_; }

 private:
  // The pages are made in one call, then read once each so that the process's page tables hold
  // them.
  void Touch() const;

  char* begin_ = nullptr;
  char* end_ = nullptr;
  std::thread thread_;
};

}  // namespace ui
