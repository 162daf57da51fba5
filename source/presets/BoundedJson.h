#pragma once

#include <juce_core/juce_core.h>

/** The one way text from outside (preset files, the page's messages, a stored custom state) is
    turned into a juce::var.

    JUCE's JSON parser recurses once per array or object level, so a file of a few hundred thousand
    brackets overflows the stack. Text larger than maximumBytes, or nested deeper than maximumDepth
    (counted outside strings), is refused before the parser sees it and gives a void var, as text
    that does not parse does.

    The count holds only for text that is well-formed UTF-8: where JUCE's parser skips whitespace it
    steps over as many bytes as a lead byte announces, so a cut-off character whose first bits read
    as a tab takes the quote after it along, and brackets counted inside a string become levels.
    parse and fromString therefore repair such text first, as WellFormedText::repaired does, and
    guard and parse the repaired text; text that is already well-formed is read as it is. */
class BoundedJson
{
public:
    static constexpr size_t maximumBytes = 1024 * 1024;
    static constexpr int maximumDepth = 64;

    /** Like juce::JSON::parse: a top-level object or array, or void. */
    static juce::var parse (const juce::String& text);

    /** Like juce::JSON::fromString: any JSON value, or void. */
    static juce::var fromString (const juce::String& text);

    /** Whether this text may be handed to JUCE's parser as it is: of at most maximumBytes UTF-8
        bytes, no deeper than maximumDepth, and well-formed UTF-8 (text that is not is refused, as
        the parser could read it otherwise than this count does; parse and fromString repair it). */
    static bool isWithinBounds (const juce::String& text);

private:
    /** The size and depth limits, for text that is well-formed. */
    static bool isSmallAndShallow (const juce::String& text);
};
