#pragma once

namespace pendrift::test
{
    /** What the calling thread did while a watch was open. */
    struct RealTimeCounts
    {
        int allocations = 0;
        int releases = 0;
        int locks = 0;
        int logLines = 0;
    };

    /** Counts the heap allocations and releases, mutex locks and log lines that the calling thread
        makes while the watch lives; other threads are not counted. The counting hooks replace the
        allocator and the mutex entry points of the whole test program, so they see JUCE's own
        allocations (which go to malloc directly) as well as operator new. */
    class ScopedRealTimeWatch
    {
    public:
        ScopedRealTimeWatch();
        ~ScopedRealTimeWatch();

        RealTimeCounts counts() const;

        ScopedRealTimeWatch (const ScopedRealTimeWatch&) = delete;
        ScopedRealTimeWatch& operator= (const ScopedRealTimeWatch&) = delete;
    };
}
