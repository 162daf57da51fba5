/*
 * Gives each of the plug-in's parameters one string ID, shared by the parameter layout, the
 * processor's cached value lookups and the list that fixes their order.
 */
#pragma once

/** The 18 parameter IDs, in layout order. Preset files store values under them and the page's
    relays are named after them. */
namespace ParamIDs
{
    inline constexpr auto blend = "blend";
    inline constexpr auto wobbleEra = "wobble_era";
    inline constexpr auto wobbleRate = "wobble_rate";
    inline constexpr auto wobbleDepth = "wobble_depth";
    inline constexpr auto wobbleShape = "wobble_shape";
    inline constexpr auto wobbleSync = "wobble_sync";
    inline constexpr auto unisonVoices = "unison_voices";
    inline constexpr auto unisonDetune = "unison_detune";
    inline constexpr auto unisonDist = "unison_dist";
    inline constexpr auto unisonSpread = "unison_spread";
    inline constexpr auto width = "width";
    inline constexpr auto mix = "mix";
    inline constexpr auto focusLow = "focus_low";
    inline constexpr auto focusHigh = "focus_high";
    inline constexpr auto monoSafe = "mono_safe";
    inline constexpr auto delay = "delay";
    inline constexpr auto feedback = "feedback";
    inline constexpr auto randomAmt = "random_amt";

    /* The processor sizes its parameterValues and parameterFallbacks arrays from this list and
       fills parameterValues by position in its constructor, so an ID added above must also be
       added here and to the layout, and reordering it changes which slot holds which value. */
    inline constexpr const char* all[] = { blend, wobbleEra, wobbleRate, wobbleDepth, wobbleShape,
                                           wobbleSync, unisonVoices, unisonDetune, unisonDist,
                                           unisonSpread, width, mix, focusLow, focusHigh,
                                           monoSafe, delay, feedback, randomAmt };
}
