/*
 * Hands out memory from one reserved address range by moving g_top upward and frees it in stack
 * order: a caller takes HeapMark, allocates, and HeapRelease later drops everything above that
 * mark at once. The range is mapped on first use or by SetHeapCapacity, which unmaps the old one
 * together with all its blocks.
 */
#include "heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kMinCapacity = size_t{64} << 20;
constexpr size_t kMaxCapacity = size_t{16} << 30;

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

void EnsureArena() {
  if (g_base) return;
  if (g_capacity == 0) g_capacity = DefaultCapacity();
  // Address space only: pages are taken from the system when first used.
  void* p = mmap(nullptr, g_capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    g_capacity = 0;
    return;
  }
  g_base = static_cast<char*>(p);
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
  // The first test catches a size so large that rounding it up wrapped round to a small number;
  // comparing with the room left avoids overflow in a sum. A request for 20 bytes takes 32.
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
    // Rounded up, so that the page holding the last live bytes is kept: with 4096-byte pages, a
    // mark of 5000 and 20000 bytes touched, from is 8192 and to is 20480.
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
