// The first frame's heap: the window's blocks land in pages another thread has faulted in.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>

#include "ui/first_frame_heap.h"

namespace {

// The page faults this thread has taken so far that needed no reading from disk.
long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Writes a byte into each page of the block and gives the faults that took.
long FaultsWriting(char* block, std::size_t bytes) {
  const long before = ThreadFaults();
  for (std::size_t at = 0; at < bytes; at += 4096) static_cast<volatile char*>(block)[at] = 1;
  return ThreadFaults() - before;
}

TEST(FirstFrameHeap, AWindowsBackingStoreLandsInPagesAnotherThreadFaultedIn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocator has no heap to grow";
#endif
  constexpr std::size_t kBackingStore = 1280 * 720 * 4;
  const char* begin = nullptr;
  const char* end = nullptr;
  {
    // Gone once its thread has touched the pages; the pages stay.
    const ui::FirstFrameHeap heap;
    begin = heap.Begin();
    end = heap.End();
  }
  ASSERT_LT(begin, end);
  EXPECT_GE(static_cast<std::size_t>(end - begin), ui::FirstFrameHeap::kBytes);

  // A block of that size comes from the grown heap, not from a mapping of its own.
  auto* block = static_cast<char*>(std::malloc(kBackingStore));
  ASSERT_NE(block, nullptr);
  ASSERT_GE(block, begin);
  ASSERT_LE(block + kBackingStore, end);
  EXPECT_LT(FaultsWriting(block, kBackingStore), 16);
  std::free(block);

  // The yardstick: the same amount of fresh memory faults page by page.
  void* fresh = mmap(nullptr, kBackingStore, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(fresh, MAP_FAILED);
  madvise(fresh, kBackingStore, MADV_NOHUGEPAGE);
  EXPECT_GT(FaultsWriting(static_cast<char*>(fresh), kBackingStore), 800);
  munmap(fresh, kBackingStore);
}

}  // namespace
