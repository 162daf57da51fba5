#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
    // Readable gtest failures for JUCE's string lists and values.
    inline void PrintTo (const StringArray& strings, std::ostream* os) { *os << "[" << strings.joinIntoString (", ") << "]"; }
    inline void PrintTo (const var& value, std::ostream* os) { *os << JSON::toString (value, true); }
    inline void PrintTo (const String& text, std::ostream* os) { *os << text.quoted(); }
}
