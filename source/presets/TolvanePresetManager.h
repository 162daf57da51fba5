#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Owns the preset folders and files, the current preset name and the plug-in state XML. */
class TolvanePresetManager
{
public:
    TolvanePresetManager (juce::AudioProcessorValueTreeState& apvts, const juce::String& pluginName);

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::String pluginName;
    juce::String currentPresetName { "Default" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvanePresetManager)
};
