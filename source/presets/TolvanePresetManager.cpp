#include "presets/TolvanePresetManager.h"

TolvanePresetManager::TolvanePresetManager (juce::AudioProcessorValueTreeState& treeToUse,
                                            const juce::String& nameOfPlugin)
    : apvts (treeToUse)
    , pluginName (nameOfPlugin)
{
}
