#pragma once

#include <juce_core/juce_core.h>

/** Turns a preset document into its one-line text form.

    The layout is that of juce::JSON's single-line output; only numbers differ: a double is written
    with at most 15 decimal places in fixed notation, trailing zeros removed down to one digit after
    the point, so that the float values the documents hold read as 0.150000005960464 rather than
    JUCE 7's 17 significant digits. Preset files written by every version of the plug-in then compare
    byte for byte. */
class PresetJsonWriter
{
public:
    static juce::String toText (const juce::var& document);

    /** The text of one double as preset documents write it. */
    static juce::String formatNumber (double value);

private:
    static void write (juce::MemoryOutputStream& out, const juce::var& value);
};
