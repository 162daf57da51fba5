#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads an installed LV2 plug-in by its URI through JUCE's LV2 hosting, which only the benchmark
    compiles in: the plug-in's own library is built without any plug-in hosting. */
class Lv2PluginLoader
{
public:
    struct Result
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
    };

    /** Call on the message thread. Fails with a reason when no plug-in has that URI. */
    static Result load (const juce::String& uri, double sampleRate, int blockSize);
};
