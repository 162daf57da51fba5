#pragma once

#include <juce_core/juce_core.h>

/** Text as Unicode defines it: well-formed UTF-8 holding only Unicode scalar values.

    A juce::String holds whatever bytes it was made from: String::fromUTF8 and file names copy
    bytes unchecked, and JUCE writes surrogates and values past U+10FFFF (from a JSON "\ud800" or
    an XML "&#2097151;") as if they were characters. Code that steps through such a string can read
    past its end, and the state reader refuses such a name. Text from outside is turned into valid
    text here: each ill-formed byte sequence, each encoded surrogate, overlong form or value past
    U+10FFFF becomes one U+FFFD. */
class WellFormedText
{
public:
    /** The text that these bytes hold, repaired as above. Like a juce::String, it ends at the
        first zero byte. */
    static juce::String fromUtf8 (const char* bytes, size_t size);

    /** The string with its faults repaired as above; a valid string comes back unchanged. */
    static juce::String repaired (const juce::String& text);

    /** Whether the bytes are well-formed UTF-8, with no encoded surrogate, overlong form or value
        past U+10FFFF (a zero byte counts as a character). */
    static bool isWellFormedUtf8 (const char* bytes, size_t size);
};
