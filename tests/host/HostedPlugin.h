#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendrift::test
{
    /** Loads the built Pendrift.vst3 through JUCE's VST3 hosting, as a DAW would. Every call must be
        made on the message thread. */
    class HostedPlugin
    {
    public:
        static juce::File bundle();
        static std::unique_ptr<juce::PluginDescription> describe();
        static std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512);
    };
}
