/*
 * Builds the processor's parameter layout: three helpers wrap JUCE's float, choice and bool
 * parameters and give each the same ParameterID version, and createParameterLayout adds the 18
 * parameters in ParamIDs::all order with their ranges, steps, skews, defaults and labels.
 */
#include "processor/ParamIDs.h"
#include "processor/PendriftAudioProcessor.h"

namespace
{
    constexpr int parameterVersion = 1;

    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // The interval is the step values snap to; a skew below 1 gives more of the control's travel
    // to the low end, since a normalised position p maps to start + (end - start) * p^(1 / skew).
    void addFloat (Layout& layout, const char* id, const juce::String& name, float start, float end,
                   float interval, float skew, float defaultValue, const juce::String& label = {})
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, parameterVersion }, name,
            juce::NormalisableRange<float> { start, end, interval, skew }, defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (label)));
    }

    void addChoice (Layout& layout, const char* id, const juce::String& name,
                    const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { id, parameterVersion }, name, choices, defaultIndex));
    }

    void addSwitch (Layout& layout, const char* id, const juce::String& name, bool defaultState)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (
            juce::ParameterID { id, parameterVersion }, name, defaultState));
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout PendriftAudioProcessor::createParameterLayout()
{
    Layout layout;

    addFloat (layout, ParamIDs::blend, "Blend", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f);
    // A choice's value is the index of the chosen text, so the default 1 here is "70s".
    addChoice (layout, ParamIDs::wobbleEra, "Wobble Era", { "60s", "70s", "80s" }, 1);
    // With skew 0.5, the control's midpoint lands at 0.1 + 9.9 * 0.5^2 = 2.575 Hz rather than 5.05
    // Hz.
    addFloat (layout, ParamIDs::wobbleRate, "Wobble Rate", 0.1f, 10.0f, 0.01f, 0.5f, 2.0f, "Hz");
    addFloat (layout, ParamIDs::wobbleDepth, "Wobble Depth", 0.0f, 100.0f, 0.1f, 1.0f, 25.0f, "cents");
    addChoice (layout, ParamIDs::wobbleShape, "Wobble Shape", { "Sine", "Triangle", "Random" }, 0);
    addSwitch (layout, ParamIDs::wobbleSync, "Wobble Sync", false);
    // Indices 0 to 4 stand for 2, 3, 4, 5 and 7 voices; the largest matches maxVoices, and the
    // default index 1 means 3 voices.
    addChoice (layout, ParamIDs::unisonVoices, "Unison Voices", { "2", "3", "4", "5", "7" }, 1);
    addFloat (layout, ParamIDs::unisonDetune, "Unison Detune", 0.0f, 50.0f, 0.1f, 1.0f, 15.0f, "cents");
    addChoice (layout, ParamIDs::unisonDist, "Unison Distribution", { "Linear", "Exp", "Random" }, 0);
    addFloat (layout, ParamIDs::unisonSpread, "Unison Spread", 0.0f, 100.0f, 0.1f, 1.0f, 75.0f, "%");
    // The default of 100 % is the width applyWidth treats as neutral, passing the signal
    // unchanged.
    addFloat (layout, ParamIDs::width, "Width", 0.0f, 200.0f, 0.1f, 1.0f, 100.0f, "%");
    addFloat (layout, ParamIDs::mix, "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "%");
    // With skew 0.3 the midpoint is about 20 + 480 * 0.099 = 68 Hz here and 1000 + 19000 * 0.099 =
    // 2885 Hz for the high corner; both defaults sit at their range ends, the widest band.
    addFloat (layout, ParamIDs::focusLow, "Focus Low", 20.0f, 500.0f, 1.0f, 0.3f, 20.0f, "Hz");
    addFloat (layout, ParamIDs::focusHigh, "Focus High", 1000.0f, 20000.0f, 1.0f, 0.3f, 20000.0f, "Hz");
    addSwitch (layout, ParamIDs::monoSafe, "Mono Safe", true);
    addFloat (layout, ParamIDs::delay, "Pre-Delay", 0.0f, 50.0f, 0.1f, 1.0f, 0.0f, "ms");
    addFloat (layout, ParamIDs::feedback, "Feedback", 0.0f, 80.0f, 0.1f, 1.0f, 0.0f, "%");
    addFloat (layout, ParamIDs::randomAmt, "Randomization", 0.0f, 100.0f, 0.1f, 1.0f, 15.0f, "%");

    return layout;
}
