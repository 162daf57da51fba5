#pragma once

#include <juce_core/juce_core.h>

namespace pendrift::test
{
    /** Collects the log lines written while it lives. */
    class LogCapture final : public juce::Logger
    {
    public:
        LogCapture() { juce::Logger::setCurrentLogger (this); }
        ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override { lines.add (message); }

        juce::StringArray lines;
    };
}
