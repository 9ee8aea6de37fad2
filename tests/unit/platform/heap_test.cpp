#include <gtest/gtest.h>

#include "heap.h"

namespace {

TEST(Heap, MarkReleaseAndLargestBlock) {
  SetHeapCapacity(1 << 20);
  EXPECT_EQ(HeapMaxAvail(), size_t{1} << 20);
  size_t mark = HeapMark();
  void* a = HeapAlloc(1000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_LE(HeapMaxAvail(), (size_t{1} << 20) - 1000);
  EXPECT_EQ(HeapAlloc(size_t{2} << 20), nullptr);  // too big: nothing changes
  void* b = HeapAlloc(HeapMaxAvail());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(HeapMaxAvail(), 0u);
  EXPECT_EQ(HeapAlloc(1), nullptr);
  HeapRelease(mark);
  EXPECT_EQ(HeapMaxAvail(), size_t{1} << 20);
  // Memory given back can be used again and is still writable.
  auto* c = static_cast<char*>(HeapAlloc(100000));
  ASSERT_NE(c, nullptr);
  c[99999] = 1;
  SetHeapCapacity(0);
}

}  // namespace
