#pragma once

#include <juce_core/juce_core.h>

/** The one way text from outside (preset files, the page's messages, a stored custom state) is
    turned into a juce::var.

    JUCE's JSON parser recurses once per array or object level, so a file of a few hundred thousand
    brackets overflows the stack. Before the parser sees a text, the guard reads it as the parser
    would: the same branches of the same functions on the same characters, with the parser's
    recursion kept as a count. So it knows how deep the parser would go, and whether the parser would
    fail first, for any text, whatever the parser makes of it: a minus takes whatever character
    follows it (after whitespace) as a digit, so `-"` is no string; strings may take either quote;
    a trailing comma closes an array or object; anything after the first value is ignored.

    A text larger than maximumBytes, one on which the parser would open more than maximumDepth
    arrays and objects, and one on which it would read past its end (a minus that ends the text)
    are refused and give a void var, as text that does not parse does.

    The parser's whitespace skip steps over as many bytes as a lead byte announces, so on text that
    is not well-formed UTF-8 it can step past the end. parse and fromString therefore repair such
    text first, as WellFormedText::repaired does, and guard and parse the repaired text; text that
    is already well-formed is read as it is. */
class BoundedJson
{
public:
    static constexpr size_t maximumBytes = 1024 * 1024;
    static constexpr int maximumDepth = 64;

    /** Like juce::JSON::parse: a top-level object or array, or void. */
    static juce::var parse (const juce::String& text);

    /** Like juce::JSON::fromString: any JSON value, or void. */
    static juce::var fromString (const juce::String& text);

    /** Whether this text may be handed to JUCE's parser as it is, through either call: of at most
        maximumBytes UTF-8 bytes, well-formed UTF-8 (parse and fromString repair text that is not),
        and read by the parser no deeper than maximumDepth and not past its end. Text on which the
        parser fails before that is within bounds too (parse and fromString do not hand it over:
        they give a void var at once). */
    static bool isWithinBounds (const juce::String& text);
};
