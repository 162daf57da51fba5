#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's own message loop step (juce_events), which modal loops would otherwise wrap.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace pendrift::test
{
    /** Runs the message loop on the calling (message) thread until the condition holds; false
        when it still does not after the timeout. */
    template <typename Condition>
    bool runMessagesUntil (Condition condition, int timeoutMs = 2000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }
}
