#pragma once

#include <juce_core/juce_core.h>

/** The one way text from outside (preset files, the page's messages, a stored custom state) is
    turned into a juce::var.

    JUCE's JSON parser recurses once per array or object level, so a file of a few hundred thousand
    brackets overflows the stack. Text larger than maximumBytes, or nested deeper than maximumDepth
    (counted outside strings), is refused before the parser sees it and gives a void var, as text
    that does not parse does. */
class BoundedJson
{
public:
    static constexpr size_t maximumBytes = 1024 * 1024;
    static constexpr int maximumDepth = 64;

    /** Like juce::JSON::parse: a top-level object or array, or void. */
    static juce::var parse (const juce::String& text);

    /** Like juce::JSON::fromString: any JSON value, or void. */
    static juce::var fromString (const juce::String& text);

    /** Whether text of this many UTF-8 bytes and this shape may be handed to JUCE's parser. */
    static bool isWithinBounds (const juce::String& text);
};
