#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/heap.h"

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

// The address space this process uses now.
size_t AddressSpaceInUse() {
  unsigned long pages = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct LimitCase {
  const char* what;
  size_t room;   // the limit above what is in use now
  size_t least;  // the arena has at least this much
  size_t most;   // and at most this much
};

// 0 when the default arena under the limit is as the case says.
int CheckArenaUnderLimit(const LimitCase& c) {
  SetHeapCapacity(0);
  struct rlimit limit = {AddressSpaceInUse() + c.room, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  size_t capacity = HeapCapacity();
  if (capacity < c.least || capacity > c.most) return 3;
  if (capacity == 0) return HeapAlloc(16) == nullptr ? 0 : 4;
  // The arena is usable to its end.
  auto* p = static_cast<char*>(HeapAlloc(capacity));
  if (!p) return 5;
  p[0] = 1;
  p[capacity - 1] = 1;
  return 0;
}

// Under an address-space limit (ulimit -v) the default arena takes what the
// limit leaves room for, less a part for other memory; with no room for a
// small one it has none. Each case runs in a child of its own.
TEST(Heap, TheDefaultArenaFitsUnderAnAddressSpaceLimit) {
  const LimitCase cases[] = {
      {"4 GiB above", size_t{4} << 30, size_t{2} << 30, size_t{3} << 30},
      {"300 MiB above", size_t{300} << 20, size_t{32} << 20, size_t{200} << 20},
      {"16 MiB above", size_t{16} << 20, size_t{1} << 20, size_t{12} << 20},
      {"no room", size_t{256} << 10, 0, 0},
  };
  for (const LimitCase& c : cases) {
    EXPECT_EXIT(std::_Exit(CheckArenaUnderLimit(c)), testing::ExitedWithCode(0), "") << c.what;
  }
}

}  // namespace
