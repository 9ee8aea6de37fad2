#include "platform/base/heap.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kMinCapacity = size_t{64} << 20;
constexpr size_t kMaxCapacity = size_t{16} << 30;
// Under an address-space limit: the smallest arena worth having, and what is
// kept for memory outside the arena.
constexpr size_t kLeastCapacity = size_t{1} << 20;
constexpr size_t kKeptOutside = size_t{256} << 20;

char* g_base = nullptr;
size_t g_capacity = 0;
size_t g_top = 0;
size_t g_peak = 0;
size_t g_touched = 0;  // bytes below this may hold pages

size_t DefaultCapacity() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  size_t half = (pages > 0 && size > 0) ? static_cast<size_t>(pages) * static_cast<size_t>(size) / 2 : kMinCapacity;
  return std::clamp(half, kMinCapacity, kMaxCapacity);
}

// The address space this process may still take under its limit (ulimit
// -v), or SIZE_MAX when it has none.
size_t AddressSpaceLeft() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  size_t used = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long pages = 0;
    if (std::fscanf(f, "%lu", &pages) == 1) used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  auto cap = static_cast<size_t>(limit.rlim_cur);
  return cap > used ? cap - used : 0;
}

// Address space only: pages are taken from the system when first used.
bool MapArena(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  g_base = static_cast<char*>(p);
  g_capacity = bytes;
  return true;
}

void EnsureArena() {
  if (g_base) return;
  if (g_capacity != 0) {
    // A size asked for: that one or none.
    if (!MapArena(g_capacity)) g_capacity = 0;
    return;
  }
  // The default under an address-space limit: what the limit leaves, less a
  // part kept for the program's other memory (threads, buffers, libraries);
  // then less and less while the system refuses, down to a small arena.
  size_t want = DefaultCapacity();
  size_t left = AddressSpaceLeft();
  if (left != SIZE_MAX) {
    size_t keep = std::max(left / 4, std::min(left / 2, kKeptOutside));
    want = std::min(want, left - keep);
  }
  for (size_t size = want & ~(kAlign - 1); size >= kLeastCapacity; size = (size / 2) & ~(kAlign - 1)) {
    if (MapArena(size)) return;
  }
  g_capacity = 0;
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void* HeapAlloc(size_t bytes) {
  EnsureArena();
  if (!g_base) return nullptr;
  size_t need = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (need < bytes || need > g_capacity - g_top) return nullptr;
  void* p = g_base + g_top;
  g_top += need;
  g_peak = std::max(g_peak, g_top);
  g_touched = std::max(g_touched, g_top);
  return p;
}

size_t HeapMark() { return g_top; }

void HeapRelease(size_t mark) {
  if (mark >= g_top) return;
  g_top = mark;
  // Give whole pages above the mark back to the system.
  if (g_base && g_touched > g_top) {
    size_t page = PageSize();
    size_t from = (g_top + page - 1) / page * page;
    size_t to = (g_touched + page - 1) / page * page;
    if (to > g_capacity) to = g_capacity;
    if (to > from) madvise(g_base + from, to - from, MADV_DONTNEED);
    g_touched = g_top;
  }
}

size_t HeapMaxAvail() {
  EnsureArena();
  return g_capacity - g_top;
}

void SetHeapCapacity(size_t bytes) {
  if (g_base) munmap(g_base, g_capacity);
  g_base = nullptr;
  g_capacity = bytes;
  g_top = 0;
  g_peak = 0;
  g_touched = 0;
  if (bytes == 0) g_capacity = 0;
  if (bytes != 0) EnsureArena();
}

size_t HeapCapacity() {
  EnsureArena();
  return g_capacity;
}

size_t HeapPeakUse() { return g_peak; }
