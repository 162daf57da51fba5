#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendrift::webview
{
    /** Whether setting this plain value would leave the parameter as it is. Values from the page
        have been through text and floating point; a parameter set to what it already holds would
        still notify the host, so near-equal counts as equal. */
    inline bool isApproximatelyCurrentValue (const juce::RangedAudioParameter& parameter, float plainValue)
    {
        return juce::approximatelyEqual (parameter.getValue(), parameter.convertTo0to1 (plainValue));
    }
}
