#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
    // JUCE's own loop step on Linux; modal loops, and with them runDispatchLoopUntil, are off in
    // this project.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace pendrift::test
{
    /** Runs the message loop until the condition holds or the time is up; true if it held. */
    inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    /** Handles every message and event already waiting, and returns once there is none: whatever
        these were about to cause has then happened. */
    inline void runPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    inline void runMessageLoopFor (int milliseconds)
    {
        runMessageLoopUntil ([] { return false; }, milliseconds);
    }
}
