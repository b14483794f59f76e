#pragma once

#include <time.h>

// This thread's processor time in milliseconds: a frame's or an edit's own
// work, whatever else the machine is busy with.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
