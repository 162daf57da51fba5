/*
 * Checks stored state text in one forward pass over its bytes, with no recursion. admits first
 * refuses empty, oversized or ill-formed UTF-8 input, then lets a Scanner walk an optional
 * declaration, a single root element and only trailing space after it. Nesting is tracked with a
 * fixed-size stack of open tag names. findRootAttribute uses the same Scanner to walk only the
 * root's start tag and report byte offsets. The Scanner moves a cursor p toward end, and peek and
 * skip never read beyond end.
 */
#include "presets/StateXmlScan.h"

#include "presets/WellFormedText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
    bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool isAsciiLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isDigit (char c) { return c >= '0' && c <= '9'; }
    // Names are ASCII only, so a name with any other character is refused.
    bool isNameStart (char c) { return isAsciiLetter (c) || c == '_' || c == ':'; }
    bool isNameChar (char c) { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    class Scanner
    {
    public:
        Scanner (const char* text, size_t size) : p (text), end (text + size) {}

        bool document()
        {
            skipSpace();

            // A declaration is required only when "<?xml" is present. Any other "<?" fails later,
            // because '?' cannot start a name.
            if (skip ("<?xml") && ! declaration())
                return false;

            skipSpace();

            if (! elements())
                return false;

            skipSpace();
            // The text is admitted only if nothing but whitespace follows the root element.
            return p == end;
        }

        std::optional<std::pair<size_t, size_t>> rootAttribute (std::string_view wanted)
        {
            // begin is taken before leading space is skipped, so the offsets are counted from the
            // start of the text.
            const auto* const begin = p;
            skipSpace();

            if (skip ("<?xml") && ! declaration())
                return {};

            skipSpace();

            if (! skip ("<") || name().empty())
                return {};

            for (;;)
            {
                const auto* start = p;

                // The start tag's end, or anything else that cannot begin an attribute.
                if (p == end || ! isSpace (*p))
                    return {};

                skipSpace();
                const auto attributeName = name();
                skipSpace();

                if (attributeName.empty() || ! skip ("="))
                    return {};

                skipSpace();
                const auto quote = peek();

                if (quote != '"' && quote != '\'')
                    return {};

                // The value is not checked; the first matching quote ends it. For example, in `<S
                // a="1" id="x">`, "id" yields (8, 15), and cutting out that range leaves `<S
                // a="1">`.
                const auto* closing = static_cast<const char*> (std::memchr (p + 1, quote, (size_t) (end - p - 1)));

                if (closing == nullptr)
                    return {};

                p = closing + 1;

                if (attributeName == wanted)
                    return std::pair { (size_t) (start - begin), (size_t) (p - begin) };
            }
        }

    private:
        // Past the end this returns '\0', which matches none of the bytes callers test for.
        char peek (size_t ahead = 0) const { return (size_t) (end - p) > ahead ? p[ahead] : '\0'; }

        bool skip (std::string_view literal)
        {
            // The length is compared first, so memcmp never reads past end.
            if ((size_t) (end - p) < literal.size() || std::memcmp (p, literal.data(), literal.size()) != 0)
                return false;

            p += literal.size();
            return true;
        }

        void skipSpace()
        {
            while (p != end && isSpace (*p))
                ++p;
        }

        /** Raw bytes of text and attribute values: printable, tab, line breaks or UTF-8 beyond ASCII. */
        static bool isTextByte (char c)
        {
            // Bytes 0x80 and above pass here because admits has already checked that they form
            // valid UTF-8.
            return (unsigned char) c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
        }

        /** <?xml version="1.0" encoding="UTF-8"?>: printable ASCII up to the first ?>. */
        bool declaration()
        {
            // "<?xml" must be followed by whitespace, so "<?xmlfoo" is refused.
            if (! isSpace (peek()))
                return false;

            for (; p != end; ++p)
            {
                if (skip ("?>"))
                    return true;

                if (*p == '<' || *p == '>' || *p == '?' || ! isTextByte (*p) || (unsigned char) *p >= 0x80)
                    return false;
            }

            return false;
        }

        std::string_view name()
        {
            const auto* start = p;

            if (p == end || ! isNameStart (*p))
                return {};

            while (p != end && isNameChar (*p))
                ++p;

            return { start, (size_t) (p - start) };
        }

        /** After the '&': one of the five predefined entities or a character reference to a code
            point that a JUCE string can hold. */
        bool reference()
        {
            for (const auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                if (skip (entity))
                    return true;

            if (! skip ("#"))
                return false;

            const auto hex = skip ("x");
            // Six hex or seven decimal digits are enough for 0x10FFFF (1114111). The limit also
            // keeps the value well inside 32 bits. Leading zeros count toward it, so "&#x0000041;"
            // is refused.
            const auto maximumDigits = hex ? 6 : 7;
            std::uint32_t value = 0;
            int digits = 0;

            for (; p != end && *p != ';'; ++p, ++digits)
            {
                const auto c = *p;
                int digit = -1;

                if (isDigit (c))
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;

                if (digit < 0 || digits >= maximumDigits)
                    return false;

                value = value * (hex ? 16u : 10u) + (std::uint32_t) digit;
            }

            const auto isSurrogate = value >= 0xd800 && value <= 0xdfff;

            // The text must end with ';' and name a Unicode scalar value. For example, "&#x1F600;"
            // passes, while "&#0;", "&#xD800;" and "&#;" fail.
            if (! skip (";") || digits == 0 || value == 0 || value > 0x10ffff || isSurrogate)
                return false;

            return true;
        }

        /** Character data up to (not including) the stop byte: no '<', references only as above. */
        bool characters (char stop)
        {
            // On success p is left on the stop byte and has not consumed it. Running out of text
            // before the stop byte counts as failure.
            while (p != end && *p != stop)
            {
                const auto c = *p++;

                if (c == '<' || ! isTextByte (c))
                    return false;

                if (c == '&' && ! reference())
                    return false;
            }

            return p != end;
        }

        /** The attributes of a start tag, up to its '>' or "/>". */
        bool attributes (bool& isEmpty)
        {
            // The list is reused for each tag. It holds views into the text, so no names are
            // copied.
            attributeNames.clear();

            for (;;)
            {
                // Whitespace is checked before it is skipped, so `<a b="1"c="2">` is refused while
                // `<a b="1">` and `<a b="1"/>` pass.
                const auto spaced = p != end && isSpace (*p);
                skipSpace();

                if (skip ("/>"))
                {
                    isEmpty = true;
                    break;
                }

                if (skip (">"))
                {
                    isEmpty = false;
                    break;
                }

                const auto attributeName = name();

                if (! spaced || attributeName.empty() || attributeName.substr (0, 7) == "base64:")
                    return false;

                skipSpace();

                if (! skip ("="))
                    return false;

                skipSpace();
                const auto quote = peek();

                if (quote != '"' && quote != '\'')
                    return false;

                // This steps over the opening quote; the step after characters returns steps over
                // the closing one.
                ++p;

                if (! characters (quote))
                    return false;

                ++p;
                attributeNames.push_back (attributeName);
            }

            // Sorting puts equal names next to each other, so one adjacent_find finds any repeated
            // attribute.
            std::sort (attributeNames.begin(), attributeNames.end());
            return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
        }

        /** The root element and everything inside it, without recursion. */
        bool elements()
        {
            // open[depth - 1] holds the innermost open tag. The loop always runs at least once, so
            // the root is read. It ends when depth returns to zero, which means an empty root such
            // as `<r/>` ends it after one pass.
            int depth = 0;

            do
            {
                if (! skip ("<"))
                {
                    // Text between the tags of an open element.
                    if (depth == 0 || ! characters ('<'))
                        return false;

                    continue;
                }

                if (skip ("/"))
                {
                    // The closing name must equal the innermost open name, so `<a><b></a>` is
                    // refused. Space is allowed before '>', but not before the name.
                    if (depth == 0 || name() != open[(size_t) depth - 1])
                        return false;

                    skipSpace();

                    if (! skip (">"))
                        return false;

                    --depth;
                    continue;
                }

                const auto tag = name();

                // The check comes before the tag's attributes are read, so a ninth nested start
                // tag is refused even when it is empty. Reaching this line also refuses "<!" and
                // "<?", since their names come out empty.
                if (tag.empty() || depth == StateXmlScan::maximumDepth)
                    return false;

                bool isEmpty = false;

                if (! attributes (isEmpty))
                    return false;

                if (! isEmpty)
                    open[(size_t) depth++] = tag;
            }
            while (depth > 0);

            return true;
        }

        const char* p;
        const char* const end;
        std::array<std::string_view, StateXmlScan::maximumDepth> open;
        std::vector<std::string_view> attributeNames;
    };
}

bool StateXmlScan::admits (const char* text, size_t size)
{
    if (text == nullptr || size == 0 || size > maximumBytes)
        return false;

    // Checking the encoding first lets the Scanner pass bytes of 0x80 and above without decoding
    // them.
    if (! WellFormedText::isWellFormedUtf8 (text, size))
        return false;

    return Scanner (text, size).document();
}

std::optional<std::pair<size_t, size_t>> StateXmlScan::findRootAttribute (const char* text, size_t size, std::string_view name)
{
    if (text == nullptr)
        return {};

    // Unlike admits, this checks neither the size nor the encoding of the text.
    return Scanner (text, size).rootAttribute (name);
}
