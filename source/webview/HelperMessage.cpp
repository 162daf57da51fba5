/*
 * Encodes HelperMessage values as frames for the channel to and from the helper, and reads them
 * back. A frame is a 4-byte little-endian body length, then the body: one type byte, the id, the
 * field count, and each field as its length and bytes. appendFrameTo appends a frame to an output
 * string. takeFrame parses one frame from the front of a buffer of received bytes and erases it
 * only when it is complete and well formed, so it can be called until it reports incomplete.
 */
#include "webview/HelperMessage.h"

namespace pendrift::webview
{
    namespace
    {
        void appendUint32 (std::string& output, std::uint32_t value)
        {
            // Least significant byte first: 0x01020304 goes out as 04 03 02 01, the order
            // readUint32 reads back.
            for (auto shift = 0; shift < 32; shift += 8)
                output.push_back (static_cast<char> ((value >> shift) & 0xffu));
        }

        /** Reads a 32-bit value at position, advancing it; false when the bytes run out. */
        bool readUint32 (const std::string& input, std::size_t end, std::size_t& position, std::uint32_t& value)
        {
            // A subtraction, so it cannot wrap; callers keep position at or before end.
            if (end - position < 4)
                return false;

            value = 0;

            for (auto i = 0; i < 4; ++i)
                value |= static_cast<std::uint32_t> (static_cast<unsigned char> (input[position + (std::size_t) i])) << (8 * i);

            position += 4;
            return true;
        }

        constexpr std::size_t lengthBytes = 4;
        constexpr std::size_t headerBytes = 1 + 4 + 4;
    }

    const std::string& HelperMessage::field (std::size_t index) const
    {
        static const std::string none;
        return index < fields.size() ? fields[index] : none;
    }

    void HelperMessage::appendFrameTo (std::string& output) const
    {
        // A message with one field "ab" has 9 + 4 + 2 = 15 body bytes, a 19-byte frame.
        auto bodyBytes = headerBytes;

        for (const auto& f : fields)
            bodyBytes += 4 + f.size();

        output.reserve (output.size() + lengthBytes + bodyBytes);
        appendUint32 (output, static_cast<std::uint32_t> (bodyBytes));
        output.push_back (static_cast<char> (type));
        appendUint32 (output, id);
        appendUint32 (output, static_cast<std::uint32_t> (fields.size()));

        for (const auto& f : fields)
        {
            appendUint32 (output, static_cast<std::uint32_t> (f.size()));
            output += f;
        }
    }

    HelperMessage::TakeResult HelperMessage::takeFrame (std::string& buffer, HelperMessage& message)
    {
        std::size_t position = 0;
        std::uint32_t bodyBytes = 0;

        if (! readUint32 (buffer, buffer.size(), position, bodyBytes))
            return TakeResult::incomplete;

        if (bodyBytes < headerBytes || bodyBytes > maximumFrameBytes)
            return TakeResult::malformed;

        if (buffer.size() - lengthBytes < bodyBytes)
            return TakeResult::incomplete;

        const auto end = lengthBytes + bodyBytes;
        message.type = static_cast<Type> (static_cast<unsigned char> (buffer[position++]));

        std::uint32_t fieldCount = 0;
        // These reads are unchecked because bodyBytes is at least headerBytes, so the id and count
        // always fit.
        readUint32 (buffer, end, position, message.id);
        readUint32 (buffer, end, position, fieldCount);

        message.fields.clear();

        for (std::uint32_t i = 0; i < fieldCount; ++i)
        {
            std::uint32_t fieldBytes = 0;

            // A length that claims more than the body holds is malformed, never read past the
            // frame.
            if (! readUint32 (buffer, end, position, fieldBytes) || end - position < fieldBytes)
                return TakeResult::malformed;

            message.fields.emplace_back (buffer, position, fieldBytes);
            position += fieldBytes;
        }

        // Bytes left over after the last field are malformed too; the buffer stays as it was.
        if (position != end)
            return TakeResult::malformed;

        buffer.erase (0, end);
        return TakeResult::complete;
    }
}
