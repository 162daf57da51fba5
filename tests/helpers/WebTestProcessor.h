#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendrift::test
{
    /** A processor with one parameter of each kind that the web relays serve, so that parameter
        indices, gestures and host notifications behave as in a plug-in. */
    class WebTestProcessor final : public juce::AudioProcessor
    {
    public:
        WebTestProcessor()
        {
            // A skewed range with a step, so that snapping and the sent properties show.
            addParameter (rate = new juce::AudioParameterFloat ({ "rate", 1 }, "Rate",
                                                                 juce::NormalisableRange<float> (0.1f, 20.0f, 0.01f, 0.5f), 1.0f,
                                                                 juce::AudioParameterFloatAttributes().withLabel ("Hz")));
            // Continuous, so that values one float step apart stay apart.
            addParameter (mix = new juce::AudioParameterFloat ({ "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
            addParameter (era = new juce::AudioParameterChoice ({ "era", 1 }, "Era", { "Tape", "Vinyl", "Radio" }, 0));
            addParameter (sync = new juce::AudioParameterBool ({ "sync", 1 }, "Sync", false));
        }

        juce::AudioParameterFloat* rate = nullptr;
        juce::AudioParameterFloat* mix = nullptr;
        juce::AudioParameterChoice* era = nullptr;
        juce::AudioParameterBool* sync = nullptr;

        const juce::String getName() const override { return "WebTest"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
}
