// Dynamic memory of the program: an arena with a mark, release to a mark and
// the size of the largest free block, as the run time of the PC-98 gave it.
#pragma once

#include <cstddef>

// Memory from the arena, aligned for any record; nullptr when it does not fit.
void* HeapAlloc(size_t bytes);
// The current top of the arena; HeapRelease gives back everything allocated
// after it, all at once.
size_t HeapMark();
void HeapRelease(size_t mark);
// The largest block that HeapAlloc can still give.
size_t HeapMaxAvail();
// The arena's capacity. By default it is large (half the machine's memory,
// at least 64 MiB and at most 16 GiB); under an address-space limit it is
// the most that the limit leaves room for, and 0 when not even 1 MiB can be
// had. Tests set a small one. Setting it empties the arena.
void SetHeapCapacity(size_t bytes);
size_t HeapCapacity();
// The most bytes ever in use at once.
size_t HeapPeakUse();
