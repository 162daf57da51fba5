#include "FuzzSupport.h"
#include "presets/StateXmlScan.h"
#include "presets/WellFormedText.h"

#include <algorithm>
#include <cstring>

using namespace pendrift::fuzz;

namespace
{
    /** Texts built from what a stored state could hold and JUCE's XML reader reads: a declaration,
        a DOCTYPE with an internal subset whose entities expand to elements, comments, CDATA and
        processing instructions wherever the reader skips them, attributes in either quote with the
        other quote, '>' and references inside, the predefined entities in any case, character
        references of any length, and characters cut off. Each production mostly follows the grammar
        and now and then puts another token where it expects one. */
    class XmlTextGenerator
    {
    public:
        explicit XmlTextGenerator (Choices& choicesToUse) : choices (choicesToUse) {}

        /** A document, or the start of one that stops inside an element's content, so that the
            nest after it opens there. */
        std::string text()
        {
            auto text = prolog();

            if (choices.chance (50))
                return text + element (0) + (choices.chance (20) ? std::string (markup()) : "");

            for (auto levels = 1 + choices.below (4); levels > 0; --levels)
                text += startTag (name()) + ">" + content (6);

            return text;
        }

    private:
        std::string_view name() { return choices.oneOf ({ "Parameters", "PARAM", "a", "CustomState", "x:y", "a-1" }); }
        std::string space() { return choices.chance (30) ? std::string (choices.oneOf ({ " ", "\n", "\t", "\r\n" })) : ""; }

        /** What the reader skips or expands, and what only looks like it. */
        std::string_view markup()
        {
            return choices.oneOf ({ "<!-- <a> -->", "<!-- x ->", "<![CDATA[<a><a>]]>", "<![CDATA[x]>", "<?pi <a>?>", "<?xml version=\"1.0\"?>",
                                    "<!DOCTYPE a [<!ENTITY e \"<a><a>\">]>", "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY e '<a>'>\"> %p;]>",
                                    "<!x>", "<", ">", "</a>", "/>", "<a", "]]>", "-->", "?>" });
        }

        std::string_view reference()
        {
            return choices.oneOf ({ "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&AMP;", "&Lt;", "&#60;", "&#x3C;", "&#X3c;", "&#1234567;",
                                    "&#x10FFFF;", "&#x110000;", "&#0;", "&#xD800;", "&#;", "&#12345678901234;", "&e;", "&e", "&" });
        }

        std::string_view cutOff() { return choices.oneOf ({ "\xe0\x89", "\xe0\xa0", "\xf0\x80\x89", "\xc3", "\xe0", "\xf0\x9f\x98", "\xed\xa0", "\xc3\xa9" }); }

        std::string prolog()
        {
            std::string text = space();

            if (choices.chance (60))
                text += choices.chance (80) ? R"(<?xml version="1.0" encoding="UTF-8"?>)" : R"(<?xml version='1.0' ?>)";

            for (auto n = choices.below (3); choices.chance (30) && n > 0; --n)
                text += space() + std::string (markup());

            return text + space();
        }

        std::string attributeValue (char quote)
        {
            std::string text;

            for (auto n = choices.below (4); n > 0; --n)
            {
                const auto kind = choices.below (10);
                text += kind < 4 ? std::string (choices.oneOf ({ "0.5", "a b", ">", "/>", "\"", "'", "<", "=" }))
                      : kind < 7 ? std::string (reference())
                      : kind < 9 ? std::string (cutOff())
                                 : std::string (markup());
            }

            // The other quote is any other character; this one ends the value.
            text.erase (std::remove (text.begin(), text.end(), quote), text.end());
            return text;
        }

        std::string startTag (std::string_view tagName)
        {
            std::string text = "<" + std::string (tagName);

            for (auto n = choices.below (4); n > 0; --n)
            {
                const auto quote = choices.chance (70) ? '"' : '\'';
                text += (choices.chance (90) ? " " : "") + std::string (choices.oneOf ({ "id", "value", "currentPreset", "data", "base64:value", "a" }))
                      + space() + "=" + space() + quote + attributeValue (quote) + (choices.chance (95) ? std::string (1, quote) : "");
            }

            return text + space();
        }

        std::string content (int depth)
        {
            std::string text;

            for (auto n = choices.below (4); n > 0; --n)
            {
                const auto kind = choices.below (depth < 10 ? 10 : 7);
                text += kind < 2 ? std::string (choices.oneOf ({ "text", " ", "\n  ", "a > b" }))
                      : kind < 4 ? std::string (reference())
                      : kind < 5 ? std::string (cutOff())
                      : kind < 7 ? std::string (markup())
                                 : element (depth + 1);
            }

            return text;
        }

        std::string element (int depth)
        {
            const auto tagName = name();
            const auto tag = startTag (tagName);

            if (choices.chance (30))
                return tag + "/>";

            const auto closing = choices.chance (90) ? tagName : name();
            return tag + ">" + content (depth) + (choices.chance (90) ? "</" + std::string (closing) + space() + ">" : "");
        }

        Choices& choices;
    };

    constexpr int nestLevels = 3000;

    /** The levels of elements in a document, as JUCE's reader made them. */
    int depthOf (const juce::XmlElement& element)
    {
        int deepest = 0;

        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                deepest = juce::jmax (deepest, depthOf (*child));

        return deepest + 1;
    }

    /** A state block of this text read as a restore reads it, on a small stack: the scan, the
        preset name left out when it is the only fault, and JUCE's reader on what passes. */
    void check (const std::string& text)
    {
        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        block.writeInt ((int) text.size() + 1);
        block.write (text.data(), text.size());
        block.writeByte (0);

        std::unique_ptr<juce::XmlElement> xml;
        onSmallStack ([&] { xml = PendriftAudioProcessor::readStateXml (block.getData(), (int) block.getDataSize()); });

        if (xml == nullptr)
            return;

        if (depthOf (*xml) > StateXmlScan::maximumDepth)
            fail ("JUCE's reader made more levels of a state than the scan counted");

        const auto name = xml->getStringAttribute ("currentPreset");

        if (! WellFormedText::isWellFormedUtf8 (name.toRawUTF8(), std::strlen (name.toRawUTF8())))
            fail ("a restored preset name is not valid text");

        onSmallStack ([&] { xml.reset(); });
    }
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return mutateWithGenerated (data, size, maxSize, seed, [] (Choices& choices) { return XmlTextGenerator (choices).text(); });
}

// Arbitrary bytes as the text of a state block; then the same text followed by elements nested far
// deeper than the scan's limit (left open, or closed again), so that any level the scan does not
// see where JUCE's reader reads one overflows the small stack. A name read back is always valid
// text. (The processor's own fuzz target takes what passes on through a restore.)
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto open = juce::String::repeatedString ("<a>", nestLevels).toStdString();
    static const auto close = juce::String::repeatedString ("</a>", nestLevels).toStdString();
    const std::string text (reinterpret_cast<const char*> (data), size);

    check (text);
    check (text + open);
    check (text + open + close);
    return 0;
}
