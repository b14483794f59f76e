#pragma once

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

// A run allocates and frees megabytes in small blocks (payload trees, run
// records, a loop's results). By default glibc hands the free top of its heap
// back to the system once more than 128 KB of it is free, and the next run
// takes it back page by page: on a virtual machine each of those page faults
// costs tens of microseconds, which made a For Each run over 10,000 items
// several times slower than its own work. Keeping up to 64 MB of freed heap,
// and serving blocks up to 4 MB from it rather than from fresh mappings, lets
// the next run reuse pages that are already there. Called once at the start
// of the process, before other threads exist.
inline void keepFreedHeapForReuse()
{
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
}
