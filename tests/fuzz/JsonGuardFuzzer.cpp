#include "FuzzSupport.h"
#include "presets/BoundedJson.h"
#include "presets/WellFormedText.h"

#include <cstring>

using namespace pendrift::fuzz;

namespace
{
    /** Texts built from the tokens of JSON and of what JUCE's parser reads otherwise than JSON: a
        minus (or a plus) before anything, whitespace after it, either quote, every escape, `\u`
        escapes cut short, trailing commas, missing closers, and characters cut off, some of which
        the parser's whitespace skip takes a quote along with. Each production mostly follows the
        grammar and now and then puts another token where it expects one. */
    class JsonTextGenerator
    {
    public:
        explicit JsonTextGenerator (Choices& choicesToUse) : choices (choicesToUse) {}

        /** A value, or the start of one that stops where another value or member is to come, so
            that the nest after it opens inside whatever is open there. */
        std::string text() { return choices.chance (50) ? value() : openValue(); }

    private:
        std::string value (int depth = 0)
        {
            const auto kind = choices.below (depth < 4 ? 11 : 7);
            return space() + (kind < 4 ? number() : kind < 6 ? string() : kind == 6 ? std::string (other())
                                : kind < 9 ? array (depth) : object (depth)) + space();
        }

        std::string openValue()
        {
            std::string text;

            for (auto levels = 1 + choices.below (3); levels > 0; --levels)
            {
                const auto isArray = choices.chance (50);
                text += space() + (isArray ? "[" : "{");

                for (auto n = choices.below (3); n > 0; --n)
                    text += (isArray ? value (3) : member (3)) + ",";

                if (! isArray)
                    text += key() + ":";
            }

            return text + space();
        }

        std::string key() { return space() + (choices.chance (80) ? std::string ("\"k\"") : value (4)) + space(); }
        std::string member (int depth) { return key() + (choices.chance (90) ? ":" : "") + value (depth + 1); }

        std::string space() { return choices.chance (25) ? std::string (choices.oneOf ({ " ", "\t", "\n", "\r", " \t" })) : ""; }
        std::string_view digit() { return choices.oneOf ({ "0", "1", "7", "9" }); }

        /** Anything but a value's usual start. */
        std::string_view other()
        {
            return choices.oneOf ({ "\"", "'", "[", "]", "{", "}", ",", ":", ".", "e", "+", "-", "\\",
                                    "true", "null", "fals", "\xe0\x89", "\xe0\xa0", "\xf0\x80\x89",
                                    "\xc3", "\xe0", "\xf0\x9f\x98", "\xed\xa0" });
        }

        std::string number()
        {
            std::string text;

            if (choices.chance (60))
                text += std::string (choices.oneOf ({ "-", "-", "+" })) + space();

            text += choices.chance (50) ? digit() : choices.oneOf ({ "\"", "'", "[", "]", "{", "}", ".", "e", "-", "+", "\xc3", "\xe0\x89" });

            for (auto n = choices.below (4); n > 0; --n)
                text += choices.chance (60) ? digit() : choices.oneOf ({ ".", "e", "E", "e-", "e+", "-" });

            return text;
        }

        std::string string()
        {
            const auto quote = choices.oneOf ({ "\"", "\"", "'" });
            std::string text (quote);

            for (auto n = choices.below (5); n > 0; --n)
                text += choices.chance (50) ? choices.oneOf ({ "a", "\xc3\xa9", " ", "\"", "'" })
                      : choices.chance (70) ? choices.oneOf ({ "\\\"", "\\'", "\\\\", "\\/", "\\n", "\\a", "\\u", "\\u00",
                                                               "\\u0022", "\\u0000", "\\ud83d", "\\x", "\\" })
                                            : other();

            return choices.chance (85) ? text + std::string (quote) : text;
        }

        std::string array (int depth)
        {
            std::string text = "[";

            for (auto n = choices.below (4); n > 0; --n)
                text += value (depth + 1) + (n > 1 || choices.chance (15) ? (choices.chance (90) ? "," : ":") : "");

            return choices.chance (75) ? text + "]" : text;
        }

        std::string object (int depth)
        {
            std::string text = "{";

            for (auto n = choices.below (4); n > 0; --n)
                text += member (depth) + (n > 1 || choices.chance (15) ? (choices.chance (90) ? "," : ":") : "");

            return choices.chance (75) ? text + "}" : text;
        }

        Choices& choices;
    };

    /** Far past the guard's limit, and past what the small stack holds many times over. */
    constexpr int nestLevels = 2000;

    /** A var as text, to compare arrays and objects by their contents. */
    juce::String asText (const juce::var& value) { return juce::JSON::toString (value, true); }

    /** The guard's calls on one text. What the guard admits goes through JUCE's parser as it is, on a
        small stack, and must read there as the guard's own calls read it. */
    void check (const juce::String& text)
    {
        const auto guardedParse = asText (BoundedJson::parse (text));
        const auto guardedFromString = asText (BoundedJson::fromString (text));

        if (! BoundedJson::isWithinBounds (text))
            return;

        juce::String parsed, fromString;
        onSmallStack ([&] { parsed = asText (juce::JSON::parse (text)); fromString = asText (juce::JSON::fromString (text)); });

        if (parsed != guardedParse || fromString != guardedFromString)
            fail ("an admitted text reads otherwise through the guard than through JUCE's parser");
    }
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return mutateWithGenerated (data, size, maxSize, seed, [] (Choices& choices) { return JsonTextGenerator (choices).text(); });
}

// Arbitrary bytes as the browser helper's text, reaching the guard unchecked or repaired as the
// helper's text now arrives; then the same text followed by a nest far deeper than the guard's limit
// (arrays, objects opened as a value or as a member, or the text itself over and over), so that any
// level the guard does not see where the parser reads one overflows the small stack.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto unchecked = juce::String::fromUTF8 (bytes, (int) size);

    check (unchecked);
    check (unchecked + juce::String::repeatedString ("[", nestLevels));
    check (unchecked + juce::String::repeatedString (R"({"a":)", nestLevels));
    check (unchecked + juce::String::repeatedString (R"("a":{)", nestLevels));

    if (size > 0 && size <= 16)
        check (juce::String::repeatedString (unchecked, nestLevels));

    const auto text = WellFormedText::fromUtf8 (bytes, size);

    if (! WellFormedText::isWellFormedUtf8 (text.toRawUTF8(), std::strlen (text.toRawUTF8())))
        fail ("repaired text is not well-formed");

    BoundedJson::fromString (text);
    return 0;
}
