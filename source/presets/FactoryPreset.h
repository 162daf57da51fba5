#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** One built-in preset as the processor hands it to the preset manager, which writes it to disk.
    The map keeps the parameter IDs sorted by code point, which is the member order of the written file. */
struct FactoryPreset
{
    juce::String name;
    std::map<juce::String, float> values;
    juce::var customState;
};
