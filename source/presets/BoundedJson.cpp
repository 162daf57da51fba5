#include "presets/BoundedJson.h"
#include "presets/WellFormedText.h"

namespace
{
    // The bytes as they are, which getNumBytesAsUTF8 undercounts in text that is not valid UTF-8.
    size_t sizeInBytes (const juce::String& text) { return text.getCharPointer().sizeInBytes() - 1; }

    /** The text the parser is handed: repaired, unless its size refuses it anyway, so that a huge
        text is not copied first. */
    juce::String textToParse (const juce::String& text)
    {
        return sizeInBytes (text) > BoundedJson::maximumBytes ? text : WellFormedText::repaired (text);
    }
}

bool BoundedJson::isWithinBounds (const juce::String& text)
{
    return isSmallAndShallow (text) && WellFormedText::isWellFormedUtf8 (text.toRawUTF8(), sizeInBytes (text));
}

bool BoundedJson::isSmallAndShallow (const juce::String& text)
{
    if (sizeInBytes (text) > maximumBytes)
        return false;

    // JUCE's parser takes strings in either kind of quote and skips the character after a backslash;
    // brackets inside a string open nothing. In well-formed text the parser steps through the same
    // characters as this loop.
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maximumDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return true;
}

juce::var BoundedJson::parse (const juce::String& text)
{
    const auto wellFormed = textToParse (text);
    return isSmallAndShallow (wellFormed) ? juce::JSON::parse (wellFormed) : juce::var();
}

juce::var BoundedJson::fromString (const juce::String& text)
{
    const auto wellFormed = textToParse (text);
    return isSmallAndShallow (wellFormed) ? juce::JSON::fromString (wellFormed) : juce::var();
}
