#pragma once

#include <csignal>
#include <sys/resource.h>

namespace pendrift::test
{
    /** A full disk without root: while the object lives, this process may not make any file larger
        than the given size. A write that would is cut short, the next one fails with EFBIG, and
        SIGXFSZ is ignored so that the failure reaches the writer instead of ending the process.
        Only the soft limit moves, so the old one can be put back without privileges. */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            getrlimit (RLIMIT_FSIZE, &previous);
            auto limited = previous;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
        ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}
