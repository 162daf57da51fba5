#include "FuzzSupport.h"
#include "presets/BoundedJson.h"
#include "presets/WellFormedText.h"

#include <cstring>

using namespace pendrift::fuzz;

namespace
{
    /** JUCE's parser on a stack that holds the guard's depth many times over but not the thousands of
        levels an input of a fuzz run can hold (the main thread's 8 MB holds those), so a text the
        guard admits and the parser reads deeper fails here. One thread for the whole run: starting
        one for each input would take longer than the input. */
    class SmallStackParser : private juce::Thread
    {
    public:
        SmallStackParser()
            : juce::Thread ("JSON parser", stackBytes)
        {
            startThread();
        }

        ~SmallStackParser() override
        {
            signalThreadShouldExit();
            textReady.signal();
            stopThread (-1);
        }

        void parse (const juce::String& textToParse)
        {
            text = textToParse;
            textReady.signal();
            parsed.wait (-1);
        }

    private:
        void run() override
        {
            while (textReady.wait (-1) && ! threadShouldExit())
            {
                juce::JSON::parse (text);
                juce::JSON::fromString (text);
                parsed.signal();
            }
        }

        static constexpr size_t stackBytes = 256 * 1024;
        juce::String text;
        juce::WaitableEvent textReady, parsed;
    };

    void parseOnSmallStack (const juce::String& text)
    {
        static SmallStackParser parser;
        parser.parse (text);
    }
}

// Arbitrary bytes as the browser helper's text, reaching the guard unchecked or repaired as the
// helper's text now arrives. Whatever the guard admits goes through JUCE's parser as it is, so a text
// that the guard reads otherwise than the parser recurses here past the stack.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto unchecked = juce::String::fromUTF8 (bytes, (int) size);

    if (BoundedJson::isWithinBounds (unchecked))
        parseOnSmallStack (unchecked);

    BoundedJson::parse (unchecked);
    BoundedJson::fromString (unchecked);

    const auto text = WellFormedText::fromUtf8 (bytes, size);

    if (! WellFormedText::isWellFormedUtf8 (text.toRawUTF8(), std::strlen (text.toRawUTF8())))
        fail ("repaired text is not well-formed");

    BoundedJson::fromString (text);
    return 0;
}
