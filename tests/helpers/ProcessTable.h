#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>
#include <vector>

namespace pendrift::test
{
    /** What /proc says about processes, for tests that check what a child process leaves behind. */
    struct ProcessTable
    {
        /** Every process below the given one, children first. */
        static std::vector<pid_t> descendantsOf (pid_t parent);

        /** True for a process that exists and is not a zombie. */
        static bool isRunning (pid_t process);

        /** Children of this process that ended and were never reaped. */
        static std::vector<pid_t> unreapedChildren();

        /** This process's resident memory. */
        static long long residentBytes();

        /** The command name the kernel keeps for a process (at most 15 characters), or empty. */
        static juce::String commandName (pid_t process);

        /** WebKit's web process below the given one (a browser helper), or 0. */
        static pid_t webProcessOf (pid_t helper);

        /** Proportional set size of a process (its share of pages it shares with others), or 0. */
        static long long proportionalBytes (pid_t process);
    };
}
