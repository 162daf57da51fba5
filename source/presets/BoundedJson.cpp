#include "presets/BoundedJson.h"
#include "presets/WellFormedText.h"

#include <array>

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

    /** JUCE 7's JSONParser (juce_JSON.cpp) walked without building anything: each function below
        takes the branches its namesake takes, with the same character functions on the same kind of
        pointer, so it stops where the parser throws and steps where the parser steps. The parser's
        recursion into arrays and objects is kept here as a stack of at most maximumDepth levels.
        Only for well-formed UTF-8, on which no step of the parser's passes the end of the text
        except the one that number() refuses. */
    class ParserWalk
    {
    public:
        enum class Outcome { parses, fails, tooDeep, readsPastTheEnd };

        explicit ParserWalk (juce::String::CharPointerType text) : location (text) {}

        /** As JSON::parse reads: parseObjectOrArray. */
        Outcome objectOrArray()
        {
            skipWhitespace();

            if (matchIf ('{')) return walkFrom (Step::openedObject);
            if (matchIf ('[')) return walkFrom (Step::openedArray);

            return isEOF() ? Outcome::parses : Outcome::fails;
        }

        /** As JSON::fromString reads: parseAny. */
        Outcome any() { return walkFrom (anyValue()); }

    private:
        enum class Step { valueRead, openedArray, openedObject, valueWanted, closed, failed, readsPastTheEnd };
        enum class Container { array, object };

        Outcome walkFrom (Step step)
        {
            for (;;)
            {
                switch (step)
                {
                    case Step::openedArray:
                    case Step::openedObject:
                    {
                        if (depth == BoundedJson::maximumDepth)
                            return Outcome::tooDeep;

                        const auto container = step == Step::openedArray ? Container::array : Container::object;
                        open[(size_t) depth++] = container;
                        step = memberStart (container);
                        break;
                    }

                    case Step::valueWanted:     step = anyValue(); break;
                    case Step::closed:          --depth; step = Step::valueRead; break;

                    case Step::valueRead:
                        if (depth == 0)
                            return Outcome::parses;

                        step = afterMember (open[(size_t) depth - 1]);
                        break;

                    case Step::failed:          return Outcome::fails;
                    case Step::readsPastTheEnd: return Outcome::readsPastTheEnd;
                }
            }
        }

        // The parser's primitives, as it defines them.
        void skipWhitespace()       { location = location.findEndOfWhitespace(); }
        juce::juce_wchar readChar() { return location.getAndAdvance(); }
        juce::juce_wchar peekChar() const { return *location; }
        bool matchIf (char c)       { if (peekChar() == (juce::juce_wchar) c) { ++location; return true; } return false; }
        bool isEOF() const          { return peekChar() == 0; }

        bool matchString (const char* t)
        {
            while (*t != 0)
                if (! matchIf (*t++))
                    return false;

            return true;
        }

        /** parseAny, up to the point where it would call parseObject or parseArray. */
        Step anyValue()
        {
            skipWhitespace();
            const auto originalLocation = location;

            switch (readChar())
            {
                case '{':   return Step::openedObject;
                case '[':   return Step::openedArray;
                case '"':   return string ('"') ? Step::valueRead : Step::failed;
                case '\'':  return string ('\'') ? Step::valueRead : Step::failed;

                case '-':
                    skipWhitespace();
                    return number();

                case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9':
                    location = originalLocation;
                    return number();

                case 't':   return matchString ("rue") ? Step::valueRead : Step::failed;
                case 'f':   return matchString ("alse") ? Step::valueRead : Step::failed;
                case 'n':   return matchString ("ull") ? Step::valueRead : Step::failed;

                default:    return Step::failed;
            }
        }

        /** parseNumber: its first character is taken as a digit, whatever it is (after a minus it
            may be a quote or a bracket). The parser reads it even when it is the end of the text
            and goes on reading past it, so that is refused. */
        Step number()
        {
            const auto originalPos = location;

            if (isEOF())
                return Step::readsPastTheEnd;

            readChar();

            for (;;)
            {
                const auto lastPos = location;
                const auto c = readChar();

                if (c >= '0' && c <= '9')
                    continue;

                if (c == 'e' || c == 'E' || c == '.')
                {
                    location = originalPos;
                    juce::CharacterFunctions::readDoubleValue (location);
                    return Step::valueRead;
                }

                if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
                {
                    location = lastPos;
                    return Step::valueRead;
                }

                return Step::failed;
            }
        }

        /** parseString after its opening quote: whether it reads to the closing one. */
        bool string (juce::juce_wchar quoteChar) { return stringOfSomeLength (quoteChar) >= 0; }

        /** parseString, giving how many characters it holds, or -1 where the parser throws. */
        int stringOfSomeLength (juce::juce_wchar quoteChar)
        {
            for (int length = 0;; ++length)
            {
                auto c = readChar();

                if (c == quoteChar)
                    return length;

                if (c == '\\')
                {
                    c = readChar();

                    if (c == 'u')
                    {
                        c = 0;

                        for (int i = 4; --i >= 0;)
                        {
                            const auto digitValue = juce::CharacterFunctions::getHexDigitValue (readChar());

                            if (digitValue < 0)
                                return -1;

                            c = (juce::juce_wchar) ((c << 4) + static_cast<juce::juce_wchar> (digitValue));
                        }
                    }
                    // Every other escape stands for a character that is not zero, or is the zero
                    // that ends the text.
                }

                if (c == 0)
                    return -1;
            }
        }

        /** The top of parseArray's or parseObject's loop, up to the member's value. */
        Step memberStart (Container container)
        {
            skipWhitespace();

            if (container == Container::array)
            {
                if (matchIf (']'))
                    return Step::closed;

                return isEOF() ? Step::failed : Step::valueWanted;
            }

            const auto c = readChar();

            if (c == '}')
                return Step::closed;

            // A property name must be a valid Identifier: not empty.
            if (c != '"' || stringOfSomeLength ('"') <= 0)
                return Step::failed;

            skipWhitespace();
            return readChar() == ':' ? Step::valueWanted : Step::failed;
        }

        /** The end of parseArray's or parseObject's loop, after a member's value. */
        Step afterMember (Container container)
        {
            skipWhitespace();

            if (matchIf (','))
                return memberStart (container);

            return matchIf (container == Container::array ? ']' : '}') ? Step::closed : Step::failed;
        }

        juce::String::CharPointerType location;
        std::array<Container, (size_t) BoundedJson::maximumDepth> open {};
        int depth = 0;
    };

    enum class Reading { objectOrArray, anyValue };

    /** How JUCE's parser reads this text, which must be well-formed and within the size limit. */
    ParserWalk::Outcome walk (const juce::String& text, Reading reading)
    {
        ParserWalk parserWalk (text.getCharPointer());
        return reading == Reading::objectOrArray ? parserWalk.objectOrArray() : parserWalk.any();
    }

    /** Whether the parser, reading the text (repaired if need be) in this way, parses it within the
        limits; text it would fail on is not handed to it either, as the result is the same. */
    bool parsesWithinBounds (const juce::String& wellFormed, Reading reading)
    {
        return sizeInBytes (wellFormed) <= BoundedJson::maximumBytes && walk (wellFormed, reading) == ParserWalk::Outcome::parses;
    }
}

bool BoundedJson::isWithinBounds (const juce::String& text)
{
    if (sizeInBytes (text) > maximumBytes || ! WellFormedText::isWellFormedUtf8 (text.toRawUTF8(), sizeInBytes (text)))
        return false;

    // parse reads a prefix of what fromString reads: both read an object or an array alike.
    const auto outcome = walk (text, Reading::anyValue);
    return outcome == ParserWalk::Outcome::parses || outcome == ParserWalk::Outcome::fails;
}

juce::var BoundedJson::parse (const juce::String& text)
{
    const auto wellFormed = textToParse (text);
    return parsesWithinBounds (wellFormed, Reading::objectOrArray) ? juce::JSON::parse (wellFormed) : juce::var();
}

juce::var BoundedJson::fromString (const juce::String& text)
{
    const auto wellFormed = textToParse (text);
    return parsesWithinBounds (wellFormed, Reading::anyValue) ? juce::JSON::fromString (wellFormed) : juce::var();
}
