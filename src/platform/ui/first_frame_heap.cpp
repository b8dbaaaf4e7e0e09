// The first frame's heap: grown early, faulted in beside the UI thread.
#include "ui/first_frame_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "concurrency/thread_priority.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace ui {
namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kDefaultTopPad = 128 * 1024;

char* PageOf(char* at) {
  return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(kPage - 1));
}

// One load of a byte of each page. The UI thread may be writing these bytes: the load is an
// instruction of its own, not a C++ read, and its value is never used.
void LoadEachPage(const char* begin, const char* end) {
  for (const char* page = begin; page < end; page += kPage) {
#if defined(__x86_64__)
    asm volatile("movb (%0), %%al" : : "r"(page) : "al");
#else
    (void)*static_cast<const volatile char*>(page);
#endif
  }
}

void AllowTrimming() {
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * FirstFrameHeap::kBytes));
}

}  // namespace

FirstFrameHeap::FirstFrameHeap() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return;
#else
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kBytes));
  // The heap's end gives nothing back until its pages are touched, so those it reads stay mapped.
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  mallopt(M_TOP_PAD, static_cast<int>(kBytes));
  // The heap's free end: the next blocks are cut from its start.
  char* const before = static_cast<char*>(sbrk(0));
  const std::size_t freeEnd = mallinfo2().keepcost;
  // A block larger than the free end makes the heap grow by the block and the pad; freed, it
  // joins the free end.
  void* volatile grow = std::malloc(freeEnd + kPage);
  std::free(grow);
  mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
  char* const after = static_cast<char*>(sbrk(0));
  if (before == reinterpret_cast<char*>(-1) || after <= before) {
    AllowTrimming();
    return;
  }
  begin_ = PageOf(before - freeEnd);
  end_ = after;
  thread_ = std::thread([this] {
    concurrency::RunCurrentThreadInBackground();
    Touch();
  });
#endif
}

FirstFrameHeap::~FirstFrameHeap() {
  if (thread_.joinable()) thread_.join();
  if (begin_ < end_) AllowTrimming();
}

void FirstFrameHeap::Touch() const {
  // Where the kernel cannot make the pages in one call, reading them would only map the zero
  // page, and the UI thread's first write would fault all the same.
  if (madvise(begin_, static_cast<std::size_t>(end_ - begin_), MADV_POPULATE_WRITE) == 0)
    LoadEachPage(begin_, end_);
  AllowTrimming();
}

}  // namespace ui
