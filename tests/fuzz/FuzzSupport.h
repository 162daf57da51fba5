#pragma once

#include "helpers/TemporaryHome.h"
#include "processor/PendriftAudioProcessor.h"

#include <cstdio>
#include <cstdlib>

namespace pendrift::fuzz
{
    /** Swallows the preset manager's log lines, which would otherwise flood stderr on every input. */
    struct SilentLogger : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    /** One processor for the whole run, in a home folder of its own, with JUCE initialised as a host
        would have it. Function statics so that they are destroyed before the leak check at exit. */
    struct Environment
    {
        Environment() { juce::Logger::setCurrentLogger (&logger); }
        ~Environment() { juce::Logger::setCurrentLogger (nullptr); }

        test::TemporaryHome home;
        juce::ScopedJuceInitialiser_GUI juce;
        SilentLogger logger;
        PendriftAudioProcessor processor;
    };

    inline Environment& environment()
    {
        static Environment instance;
        return instance;
    }

    /** What a refused input must leave untouched: the parameter tree, every parameter's value and
        the current preset name. */
    inline juce::String snapshot (PendriftAudioProcessor& processor)
    {
        juce::String text;

        for (auto* parameter : processor.getParameters())
            text << juce::String (parameter->getValue(), 9) << ' ';

        return text + processor.apvts.copyState().toXmlString() + processor.presetManager.getCurrentPresetName();
    }

    /** What the signal chain and the page take from the state: every plain value and the preset name. */
    inline juce::String restoredSettings (PendriftAudioProcessor& processor)
    {
        juce::String text;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                text << juce::String (processor.apvts.getRawParameterValue (ranged->getParameterID())->load(), 9) << ' ';

        return text + processor.presetManager.getCurrentPresetName();
    }

    [[noreturn]] inline void fail (const char* what)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
