#include "presets/BoundedJson.h"

bool BoundedJson::isWithinBounds (const juce::String& text)
{
    // The bytes as they are, which getNumBytesAsUTF8 undercounts in text that is not valid UTF-8.
    if (text.getCharPointer().sizeInBytes() - 1 > maximumBytes)
        return false;

    // JUCE's parser takes strings in either kind of quote and skips the character after a backslash;
    // brackets inside a string open nothing. Characters are read as the parser reads them: a lead
    // byte takes only the continuation bytes that follow it, so ill-formed text ends where the
    // parser sees it end and no quote or bracket is hidden from this count.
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
    return isWithinBounds (text) ? juce::JSON::parse (text) : juce::var();
}

juce::var BoundedJson::fromString (const juce::String& text)
{
    return isWithinBounds (text) ? juce::JSON::fromString (text) : juce::var();
}
