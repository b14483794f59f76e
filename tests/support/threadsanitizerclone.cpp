// Only in ThreadSanitizer builds of the tests.
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child runs
// in the parent's memory, on the parent thread's TLS, until it execs. The
// ThreadSanitizer runtime of g++ 12 treats every clone like a fork and runs
// its child-side fork bookkeeping in that shared memory, which switches off
// race detection for the parent thread for the rest of the process (and,
// when other threads are alive, kills the process at its next new thread).
// So every test after the first QProcess would run unchecked. A clone that
// shares memory is handed straight to the C library; any other clone still
// goes through the sanitizer.
#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*entry)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Clone sanitizerClone = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    static const Clone libraryClone =
        reinterpret_cast<Clone>(dlsym(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD), "clone"));
    const Clone target = (flags & CLONE_VM) ? libraryClone : sanitizerClone;
    return target(entry, stack, flags, argument, parentTid, tls, childTid);
}

#endif
