#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pendrift::webview
{
    /** One message on the channel between the plug-in and its browser helper process. Plain
        standard C++, because the helper builds it too and links nothing but GTK and WebKit.

        On the wire a message is a frame: its body length (4 bytes, little-endian), then the body:
        type (1 byte), id (4 bytes), field count (4 bytes) and each field as length (4 bytes) and
        bytes. Fields carry text or raw resource bytes alike. */
    struct HelperMessage
    {
        enum class Type : std::uint8_t
        {
            // parent to helper
            setUserScript = 1,  // fields: script
            navigate,           // fields: url
            evaluate,           // id; fields: script
            resourceFound,      // id; fields: MIME type, bytes
            resourceNotFound,   // id
            setVisible,         // id: 1 shown, 0 hidden
            setBackgroundColour,// id: the colour as 0xAARRGGBB, shown until the page paints

            // helper to parent
            ready = 64,         // fields: the GtkPlug's X window id, in decimal
            pageMessage,        // fields: text
            resourceRequest,    // id; fields: url
            evaluationSucceeded,// id; fields: the result as JSON, empty for undefined
            evaluationFailed,   // id; fields: error
            loadFinished,       // fields: url
            loadFailed          // fields: url, error
        };

        Type type {};
        std::uint32_t id = 0;
        std::vector<std::string> fields;

        /** The field at index, or an empty string for a message that carries fewer. */
        const std::string& field (std::size_t index) const;

        /** Appends this message's frame to the output. */
        void appendFrameTo (std::string& output) const;

        enum class TakeResult
        {
            complete,
            incomplete,
            malformed
        };

        /** Takes the first whole frame off the front of the buffer into message. A malformed frame
            means the other side is broken: the channel cannot find the next frame after it. */
        static TakeResult takeFrame (std::string& buffer, HelperMessage& message);

        /** Takes the whole frames off the front of the buffer in order, handing each message to
            the handler, until the rest is incomplete, a frame is malformed, or the handler returns
            false; complete means the handler stopped it. Once the handler has returned false the
            buffer is not touched again, so the handler may destroy its owner. */
        template <typename Handler>
        static TakeResult takeFrames (std::string& buffer, Handler&& handler)
        {
            HelperMessage message;

            for (;;)
            {
                if (const auto status = takeFrame (buffer, message); status != TakeResult::complete)
                    return status;

                if (! handler (static_cast<const HelperMessage&> (message)))
                    return TakeResult::complete;
            }
        }

        /** Frames larger than this are refused as malformed rather than buffered. */
        static constexpr std::uint32_t maximumFrameBytes = 256u * 1024u * 1024u;
    };

    /** Exit codes of a helper that cannot run, which the plug-in turns into its log line. */
    enum class HelperExit : int
    {
        badArguments = 2,
        noDisplay = 3,
        webProcessEnded = 4
    };
}
