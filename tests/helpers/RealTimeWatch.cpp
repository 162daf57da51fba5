/*
 * Replaces the malloc family, free and the pthread lock entry points for the whole program. Each
 * hook bumps a thread-local counter while a watch is open, then passes the call on to glibc's
 * internal function. ScopedRealTimeWatch zeroes the calling thread's counts, installs a logger
 * that counts lines, and switches counting on. Its destructor switches counting off and removes
 * the logger. Because both the flag and the counts are thread-local, only the thread that opened
 * the watch is counted, and counts() must be read on that thread. Any current logger is replaced
 * rather than restored.
 */
#include "helpers/RealTimeWatch.h"

#include <cerrno>
#include <cstddef>
#include <juce_core/juce_core.h>
#include <pthread.h>

namespace
{
    // Plain thread-locals with constant initialisers live in the program's static TLS block, so
    // touching them from inside malloc allocates nothing.
    thread_local bool watching = false;
    // Each thread has its own copy, and counts() returns the caller's copy.
    thread_local pendrift::test::RealTimeCounts watchedCounts;

    // A pointer to a member picks the counter, so one function serves every hook. It does nothing
    // when the thread is not watching.
    void count (int pendrift::test::RealTimeCounts::*field)
    {
        if (watching)
            ++(watchedCounts.*field);
    }

    class CountingLogger : public juce::Logger
    {
    public:
        void logMessage (const juce::String&) override { count (&pendrift::test::RealTimeCounts::logLines); }
    };

    // This has static lifetime, so the pointer handed to setCurrentLogger stays valid for the
    // program's run.
    CountingLogger countingLogger;
}

// glibc's own entry points behind the public names, so the hooks below can pass calls on without
// looking anything up at run time. The mutex ones are exported only under their first version.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    // These names are bound by the .symver directives below to the versioned glibc symbols, not to
    // the public names that the hooks replace.
    int glibcMutexLock (pthread_mutex_t*);
    int glibcMutexTryLock (pthread_mutex_t*);
    int glibcRwLockRead (pthread_rwlock_t*);
    int glibcRwLockWrite (pthread_rwlock_t*);
}

__asm__ (".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver glibcMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__ (".symver glibcRwLockRead, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver glibcRwLockWrite, __pthread_rwlock_wrlock@GLIBC_2.2.5");

using pendrift::test::RealTimeCounts;

extern "C"
{
    void* malloc (size_t size)
    {
        count (&RealTimeCounts::allocations);
        return __libc_malloc (size);
    }

    void* calloc (size_t number, size_t size)
    {
        count (&RealTimeCounts::allocations);
        return __libc_calloc (number, size);
    }

    void* realloc (void* block, size_t size)
    {
        count (&RealTimeCounts::allocations);
        return __libc_realloc (block, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        count (&RealTimeCounts::allocations);
        return __libc_memalign (alignment, size);
    }

    // This uses the same glibc call as memalign, with the same arguments.
    void* aligned_alloc (size_t alignment, size_t size)
    {
        count (&RealTimeCounts::allocations);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        count (&RealTimeCounts::allocations);
        *result = __libc_memalign (alignment, size);
        // A null result is reported as ENOMEM, the error code that posix_memalign returns.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* block)
    {
        // free(nullptr) is still forwarded but not counted, so releases counts only real blocks.
        if (block != nullptr)
            count (&RealTimeCounts::releases);

        __libc_free (block);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        count (&RealTimeCounts::locks);
        return glibcMutexLock (mutex);
    }

    // This is counted whether or not the lock is taken.
    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        count (&RealTimeCounts::locks);
        return glibcMutexTryLock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        count (&RealTimeCounts::locks);
        return glibcRwLockRead (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        count (&RealTimeCounts::locks);
        return glibcRwLockWrite (lock);
    }
}

namespace pendrift::test
{
    ScopedRealTimeWatch::ScopedRealTimeWatch()
    {
        juce::Logger::setCurrentLogger (&countingLogger);
        watchedCounts = {};
        // Counting is turned on last, so nothing the setup does is counted.
        watching = true;
    }

    ScopedRealTimeWatch::~ScopedRealTimeWatch()
    {
        // Counting is turned off first, so removing the logger is not counted.
        watching = false;
        juce::Logger::setCurrentLogger (nullptr);
    }

    RealTimeCounts ScopedRealTimeWatch::counts() const
    {
        return watchedCounts;
    }
}
