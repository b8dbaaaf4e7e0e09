// The heap the main window is made and first drawn in, faulted in beside the UI thread.
#pragma once

#include <cstddef>

namespace ui {

// The first time a thread touches a page of memory costs a page fault. The main window's making
// and first frame touch about 1,300 new heap pages on the UI thread: the widgets, then the
// window's backing store (3.6 MB at 1280x720). On a virtual machine a fault costs 5-12 us, so
// those faults alone cost the first frame 10 ms or more.
//
// Made on the UI thread before the application object: the C library then serves blocks up to
// kBytes from the heap rather than from a mapping of their own (as it does by itself once such a
// block has been freed), and the heap grows by kBytes at once. Touch, on another thread, then
// faults those pages in, so that the UI thread finds them present. Touch only reads, since the UI
// thread may already be using the pages; nothing the program computes changes. Where the heap
// does not grow in one piece (another allocator, as under the sanitizers, or a heap that cannot
// grow), there is nothing to touch.
class FirstFrameHeap {
 public:
  // The window's first backing store and what the making allocates besides, with room to spare.
  static constexpr std::size_t kBytes = 8u << 20;

  FirstFrameHeap();
  // Lets the heap give memory back again, should Touch never have run.
  ~FirstFrameHeap();
  FirstFrameHeap(const FirstFrameHeap&) = delete;
  FirstFrameHeap& operator=(const FirstFrameHeap&) = delete;

  // The grown part of the heap, page-aligned; empty when the heap did not grow.
  const char* Begin() const { return begin_; }
  const char* End() const { return end_; }

  // Faults the grown part in: the pages are made in one call, then read once each so that this
  // process's page tables hold them. Afterwards the heap may give memory back to the system
  // again, once more than twice kBytes lies free at its end.
  void Touch() const;

 private:
  char* begin_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace ui
