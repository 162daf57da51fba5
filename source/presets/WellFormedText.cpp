#include "presets/WellFormedText.h"

#include <cstdint>
#include <cstring>

namespace
{
    constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    struct Sequence
    {
        size_t length;
        bool wellFormed;
    };

    bool isContinuation (unsigned char byte) { return (byte & 0xc0) == 0x80; }

    /** The sequence at the front of the bytes. A lead byte with all the continuation bytes it
        announces is one sequence, faulty when its value is overlong, a surrogate or past U+10FFFF;
        otherwise the lead byte and the continuation bytes that follow it are the faulty sequence. */
    Sequence decode (const unsigned char* bytes, size_t available)
    {
        const auto lead = bytes[0];

        if (lead < 0x80)
            return { 1, true };

        size_t length = 0;
        std::uint32_t value = 0, smallest = 0;

        if (lead >= 0xc0 && lead <= 0xdf)
            length = 2, value = lead & 0x1fu, smallest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3, value = lead & 0x0fu, smallest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf7)
            length = 4, value = lead & 0x07u, smallest = 0x10000;
        else
            return { 1, false };

        for (size_t i = 1; i < length; ++i)
        {
            if (i == available || ! isContinuation (bytes[i]))
                return { i, false };

            value = (value << 6) | (bytes[i] & 0x3fu);
        }

        const auto isSurrogate = value >= 0xd800 && value <= 0xdfff;

        if (value < smallest || isSurrogate || value > 0x10ffff)
            return { length, false };

        return { length, true };
    }
}

juce::String WellFormedText::fromUtf8 (const char* bytes, size_t size)
{
    if (bytes == nullptr)
        return {};

    const auto* text = reinterpret_cast<const unsigned char*> (bytes);

    if (const auto* zero = std::memchr (text, 0, size))
        size = (size_t) (static_cast<const unsigned char*> (zero) - text);

    if (isWellFormedUtf8 (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    // Written to a stream and made into a string once: appending to a juce::String looks for its end
    // each time, which makes a long text take time in proportion to its length squared. The runs of
    // well-formed sequences between the faults are copied as they are.
    juce::MemoryOutputStream result (size * 3);
    size_t runStart = 0;

    for (size_t i = 0; i < size;)
    {
        const auto sequence = decode (text + i, size - i);

        if (! sequence.wellFormed)
        {
            result.write (text + runStart, i - runStart);
            result.appendUTF8Char (replacementCharacter);
            runStart = i + sequence.length;
        }

        i += sequence.length;
    }

    result.write (text + runStart, size - runStart);
    return result.toUTF8();
}

juce::String WellFormedText::repaired (const juce::String& text)
{
    // Its bytes as they are: getNumBytesAsUTF8 counts the characters JUCE reads, not the bytes.
    const auto* bytes = text.toRawUTF8();
    const auto size = std::strlen (bytes);
    return isWellFormedUtf8 (bytes, size) ? text : fromUtf8 (bytes, size);
}

bool WellFormedText::isWellFormedUtf8 (const char* bytes, size_t size)
{
    const auto* text = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < size;)
    {
        const auto sequence = decode (text + i, size - i);

        if (! sequence.wellFormed)
            return false;

        i += sequence.length;
    }

    return true;
}
