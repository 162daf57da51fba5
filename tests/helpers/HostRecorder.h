/*
 * Records each gesture begin, value change and gesture end the processor reports to the host as
 * one line in calls, in the order they arrive. Values are written with four decimals, so a test
 * can compare them as text.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendrift::test
{
    /** What the host hears from the processor: "begin i", "set i <normalised>", "end i". */
    class HostRecorder final : public juce::AudioProcessorListener
    {
    public:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            calls.add ("set " + juce::String (index) + " " + juce::String (value, 4));
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { calls.add ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { calls.add ("end " + juce::String (index)); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::StringArray calls;
    };
}
