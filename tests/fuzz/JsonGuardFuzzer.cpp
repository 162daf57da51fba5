#include "FuzzSupport.h"
#include "presets/BoundedJson.h"
#include "presets/WellFormedText.h"

#include <cstring>

using namespace pendrift::fuzz;

// Arbitrary bytes as the browser helper's text: the guard reads only the text, whether the bytes
// reach it unchecked or repaired as the helper's text now arrives, and what it lets through JUCE's
// parser survives.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    BoundedJson::isWithinBounds (juce::String::fromUTF8 (bytes, (int) size));

    const auto text = WellFormedText::fromUtf8 (bytes, size);

    if (! WellFormedText::isWellFormedUtf8 (text.toRawUTF8(), std::strlen (text.toRawUTF8())))
        fail ("repaired text is not well-formed");

    BoundedJson::fromString (text);
    return 0;
}
