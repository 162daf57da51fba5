#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace pendrift::test
{
    /** Collects the log lines written while it lives. Captures may overlap: each line goes to
        every capture alive, so a test's own capture and its fixture's both see it. */
    class LogCapture final : public juce::Logger
    {
    public:
        LogCapture()
        {
            live().push_back (this);
            juce::Logger::setCurrentLogger (this);
        }

        ~LogCapture() override
        {
            auto& captures = live();
            captures.erase (std::find (captures.begin(), captures.end(), this));
            juce::Logger::setCurrentLogger (captures.empty() ? nullptr : captures.back());
        }

        void logMessage (const juce::String& message) override
        {
            for (auto* capture : live())
                capture->lines.add (message);
        }

        juce::StringArray lines;

    private:
        // Log lines are written on the message thread, where the tests make and end captures.
        static std::vector<LogCapture*>& live()
        {
            static std::vector<LogCapture*> captures;
            return captures;
        }
    };
}
