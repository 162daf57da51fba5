/*
 * Checks the framing of HelperMessage: appendFrameTo writes a frame to a byte string, and
 * takeFrame removes one frame from the front of a buffer and reports it as complete, incomplete or
 * malformed. Each frame starts with a 32-bit little-endian length of the body that follows. The
 * first test feeds a stream one byte at a time and expects every message back. The second builds
 * frames whose length fields do not match their bytes.
 */
#include "webview/HelperMessage.h"

#include <gtest/gtest.h>

using pendrift::webview::HelperMessage;
using TakeResult = HelperMessage::TakeResult;

namespace
{
    /** A 32-bit little-endian length followed by the bytes. */
    std::string withLength (std::uint32_t length, const std::string& bytes)
    {
        std::string result;

        // Shifts of 0, 8, 16 and 24 emit the low byte first, so a length of 5 becomes 05 00 00 00.
        for (auto shift = 0; shift < 32; shift += 8)
            result.push_back (static_cast<char> ((length >> shift) & 0xffu));

        return result + bytes;
    }

    std::string frameWithBody (const std::string& body)
    {
        return withLength (static_cast<std::uint32_t> (body.size()), body);
    }
}

TEST (HelperMessage, framesSurviveArrivingByteByByteAndBackToBack)
{
    // The explicit length of 6 keeps the bytes after the zero byte, which a plain C string would
    // drop.
    const std::string binary ("\0\xff\x01 \r\n", 6);
    const HelperMessage sent[] {
        { HelperMessage::Type::resourceFound, 0xfffffffe, { "text/javascript", binary } },
        { HelperMessage::Type::navigate, 0, { "juce://juce.backend/?q=\xc3\xa9" } },
        { HelperMessage::Type::resourceNotFound, 7, {} },
        { HelperMessage::Type::loadFailed, 0, { "", "" } },
    };

    std::string stream;

    for (const auto& m : sent)
        m.appendFrameTo (stream);

    std::string buffer;
    std::vector<HelperMessage> received;
    HelperMessage message;

    for (const auto byte : stream)
    {
        buffer.push_back (byte);

        // Every complete frame now in the buffer is taken before the next byte arrives, so frames
        // written back to back are each found, and the loop stops once a frame is incomplete.
        for (auto result = HelperMessage::takeFrame (buffer, message); result != TakeResult::incomplete;
             result = HelperMessage::takeFrame (buffer, message))
        {
            ASSERT_EQ (result, TakeResult::complete);
            received.push_back (message);
        }
    }

    // Each taken frame's bytes must have been removed from the buffer.
    EXPECT_TRUE (buffer.empty());
    ASSERT_EQ (received.size(), std::size (sent));

    for (std::size_t i = 0; i < received.size(); ++i)
    {
        EXPECT_EQ (received[i].type, sent[i].type);
        EXPECT_EQ (received[i].id, sent[i].id);
        EXPECT_EQ (received[i].fields, sent[i].fields);
    }

    // The message with id 7 has no fields, so asking for field 1 must give an empty string.
    EXPECT_EQ (received[2].field (1), "");
}

TEST (HelperMessage, framesThatLieAboutTheirSizesAreMalformed)
{
    const auto typeAndId = std::string ("\x02", 1) + std::string (4, '\0');

    std::string valid;
    HelperMessage { HelperMessage::Type::navigate, 0, { "x" } }.appendFrameTo (valid);
    // Drops the four length bytes, leaving a valid body to which the last case adds one stray
    // byte.
    const auto validBody = valid.substr (4);

    struct Case
    {
        const char* name;
        std::string frame;
    };

    const Case cases[] {
        { "body shorter than its header", frameWithBody ("abc") },
        { "body above the limit", withLength (HelperMessage::maximumFrameBytes + 1, "") },
        { "field longer than the body", frameWithBody (typeAndId + withLength (1, "") + withLength (5, "ab")) },
        { "more fields than the body holds", frameWithBody (typeAndId + withLength (3, "")) },
        { "bytes left after the fields", frameWithBody (validBody + "!") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto buffer = c.frame;
        HelperMessage message;
        EXPECT_EQ (HelperMessage::takeFrame (buffer, message), TakeResult::malformed);
    }
}
