#include "helpers/JucePrinters.h"
#include "helpers/HostileInputs.h"
#include "presets/BoundedJson.h"
#include "presets/PresetJsonWriter.h"
#include "presets/StateXmlScan.h"
#include "presets/WellFormedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    bool admits (const std::string& text) { return StateXmlScan::admits (text.data(), text.size()); }

    /** A var as text, to compare arrays and objects by their contents. */
    juce::String asText (const juce::var& value) { return juce::JSON::toString (value, true); }

    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";
}

TEST (StateXmlScan, admitsWhatThePluginWritesAndRefusesEverythingElse)
{
    const auto depth = [] (int levels)
    {
        std::string text;

        for (int i = 0; i < levels; ++i)
            text += "<a>";

        for (int i = 0; i < levels; ++i)
            text += "</a>";

        return text;
    };

    const std::string tooLong (StateXmlScan::maximumBytes - 7, 'x'); // with <a></a>, the limit exactly

    const std::pair<std::string, bool> cases[] {
        // As the plug-in writes it, and what a hand-edited state may hold.
        { declaration + R"(<Parameters currentPreset="Say &quot;hi&quot; &amp; &lt;bye&gt; &#233;&#x1F600;"><PARAM id="blend" value="0.5"/></Parameters>)", true },
        { R"(<Parameters currentPreset='caf)" "\xc3\xa9" R"(' other="a > b"/>)", true },
        { "\n<Parameters>\n\t<PARAM id=\"mix\" value=\"1.0\" />\n  some text &apos;\n</Parameters >\n", true },
        { R"(<Parameters><CustomState data="{&quot;a&quot;: [1, 2]}"/></Parameters>)", true },
        { depth (StateXmlScan::maximumDepth), true },
        { "<a>" + tooLong + "</a>", true },

        // Processing instructions, declarations in the wrong place, and every <!.
        { "<Parameters><?pi x?>text</Parameters>", false },
        { R"(<?xml-stylesheet href="x"?><Parameters/>)", false },
        { "<Parameters/><?xml version=\"1.0\"?>", false },
        { declaration + R"(<!DOCTYPE Parameters [<!ENTITY a "x&a;">]><Parameters currentPreset="&a;"/>)", false },
        { "<Parameters><!-- note --></Parameters>", false },
        { "<Parameters><![CDATA[x]]></Parameters>", false },

        // References other than the five entities and numbers a string can hold.
        { R"(<Parameters currentPreset="&a;"/>)", false },
        { R"(<Parameters currentPreset="&AMP;"/>)", false },
        { R"(<Parameters currentPreset="a & b"/>)", false },
        { R"(<Parameters currentPreset="&#0;"/>)", false },
        { R"(<Parameters currentPreset="&#xD800;"/>)", false },
        { R"(<Parameters currentPreset="&#x110000;"/>)", false },
        { R"(<Parameters currentPreset="&#12345678;"/>)", false },
        { R"(<Parameters currentPreset="&#;"/>)", false },

        // Shapes JUCE's reader takes but no writer makes.
        { depth (StateXmlScan::maximumDepth + 1), false },
        { depth (StateXmlScan::maximumDepth).insert ((size_t) StateXmlScan::maximumDepth * 3, "<b/>"), false },
        { "<a>" + tooLong + "x</a>", false },
        { "<Parameters><PARAM></Parameters>", false },
        { "<Parameters></parameters>", false },
        { "<Parameters/><Other/>", false },
        { "text<Parameters/>", false },
        { "< Parameters/>", false },
        { R"(<Parameters a="1"b="2"/>)", false },
        { R"(<Parameters a="1" a="2"/>)", false },
        { R"(<Parameters><PARAM id="mix" base64:value="-1.AAAA"/></Parameters>)", false },
        { R"(<Parameters a="<"/>)", false },
        { R"(<Parameters a=1/>)", false },
        { "<Parameters a=\"\x01\"/>", false },
        { "<Parameters>\xc1\xb2</Parameters>", false },
        { "<Parameters>\xed\xa0\x80</Parameters>", false },
        { "<Parameters>\xe2\x82</Parameters>", false },
        { "", false },
    };

    for (const auto& [text, admitted] : cases)
        EXPECT_EQ (admits (text), admitted) << text.substr (0, 200);
}

TEST (BoundedJson, refusesTextTheParserWouldReadTooDeepOrPastItsEndAndParsesTheRestAsJuceDoes)
{
    const auto nested = [] (int levels, const juce::String& open, const juce::String& close)
    {
        return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
    };

    const auto limit = BoundedJson::maximumDepth;
    const auto padding = juce::String::repeatedString (" ", (int) BoundedJson::maximumBytes - 2);

    /** What the guard makes of a text: parsed as JUCE parses it, handed back as JUCE's parser would
        fail on it (void, and safe to hand to the parser as it is), or refused (void). */
    enum Verdict { parses, fails, refused };

    struct Case
    {
        const char* what;
        juce::String text;
        Verdict verdict;
    };

    const Case cases[] {
        { "arrays at the limit", nested (limit, "[", "]"), parses },
        { "objects at the limit", nested (limit - 1, R"({"a": )", "}").replace (R"("a": })", R"("a": {}})"), parses },
        { "brackets inside strings", R"({"a": "[[[[{{{{\"[[[[", "b": '[[\'[[', "c": ")" + juce::String::repeatedString (R"(\"[)", 200) + "\"}", parses },
        { "every kind of value", juce::String::fromUTF8 ("{\"n\": \"Caf\xc3\xa9 \xf0\x9f\x98\x80 \\u00e9\\ud83d\\ude00 \\\"\", \"v\": [1, -2.5e3, 12345678901, true, false, null, [], {}, 'it\\'s']}"), parses },
        { "the size limit", "[" + padding + "]", parses },
        { "what JUCE's parser reads otherwise than JSON", R"([- 5, -"1, -.5, 'a\a', [1,], {"a": 1,}] trailing)", parses },
        { "an exponent without digits, where the number ends before the e", "[1e, 2]", fails },
        { "arrays past the limit", nested (limit + 1, "[", "]"), refused },
        { "objects past the limit", nested (limit + 1, R"({"a": )", "}"), refused },
        { "deep and unclosed", pendrift::test::hostileInputs::deeplyNestedJson(), refused },
        { "a byte past the size limit", "[ " + padding + "]", refused },
        { "not JSON", "{", fails },

        // A minus takes whatever follows it, after whitespace, as a digit: the quote or bracket that
        // the guard once read as such is no string and closes nothing, and every bracket after it
        // is a level.
        { "minus taking a quote", R"([-",)" + juce::String::repeatedString ("[", 400000), refused },
        { "minus taking an apostrophe", "[-'," + juce::String::repeatedString ("[", 400000), refused },
        { "minus, whitespace, quote", "[- \n\"," + juce::String::repeatedString ("[", 400000), refused },
        { "minus taking a closing bracket", juce::String::repeatedString ("[-],", 200000), refused },
        { "minus taking a closing brace", juce::String::repeatedString ("[-},", 200000), refused },
        { "minus taking a quote before a member", R"({"a": -",)" + juce::String::repeatedString (R"("a":{)", 200000), refused },
        { "minus at the end, where the parser reads on past it", "[1, - ", refused },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (BoundedJson::parse (c.text).isVoid(), c.verdict != parses);
        EXPECT_EQ (BoundedJson::fromString (c.text).isVoid(), c.verdict != parses);
        EXPECT_EQ (BoundedJson::isWithinBounds (c.text), c.verdict != refused);

        // Only text the guard admits may reach JUCE's parser directly.
        if (c.verdict == parses)
        {
            EXPECT_EQ (asText (BoundedJson::parse (c.text)), asText (juce::JSON::parse (c.text)));
            EXPECT_EQ (asText (BoundedJson::fromString (c.text)), asText (juce::JSON::fromString (c.text)));
        }
    }

    EXPECT_EQ (BoundedJson::fromString ("12.5"), juce::var (12.5));
    EXPECT_TRUE (BoundedJson::parse ("12.5").isVoid());
}

TEST (BoundedJson, everyTextThatJuceOrThePresetWriterWritesReadsAsJuceReadsIt)
{
    // Values of every kind JUCE's writer takes: whole numbers of either width, doubles from tiny to
    // huge, text with control characters (written as \a, \t, \u0001...) and characters past the
    // first plane (written as a pair of \u escapes), in arrays and objects several levels deep.
    juce::Random random (1);

    const auto someText = [&random]
    {
        juce::String text;

        for (auto n = random.nextInt (12); --n >= 0;)
        {
            const auto c = random.nextBool() ? (juce::juce_wchar) (1 + random.nextInt (0x7f))
                                             : (juce::juce_wchar) (0x80 + random.nextInt (0x10ff80));

            if (c < 0xd800 || c > 0xdfff)
                text << juce::String::charToString (c);
        }

        return text;
    };

    std::function<juce::var (int)> someValue = [&] (int depth) -> juce::var
    {
        switch (random.nextInt (depth < 6 ? 8 : 6))
        {
            case 0:  return {};
            case 1:  return random.nextBool();
            case 2:  return random.nextBool() ? juce::var (random.nextInt()) : juce::var (random.nextInt64());
            case 3:  return (random.nextBool() ? -1.0 : 1.0) * random.nextDouble() * std::pow (10.0, random.nextInt ({ -320, 309 }));
            case 4:  return (float) random.nextDouble();
            case 5:  return someText();

            case 6:
            {
                juce::Array<juce::var> array;

                for (auto n = random.nextInt (5); --n >= 0;)
                    array.add (someValue (depth + 1));

                return array;
            }

            default:
            {
                auto object = std::make_unique<juce::DynamicObject>();

                for (auto n = random.nextInt (5); --n >= 0;)
                    if (const auto name = someText(); name.isNotEmpty())
                        object->setProperty (name, someValue (depth + 1));

                return object.release();
            }
        }
    };

    for (int i = 0; i < 300; ++i)
    {
        const auto document = juce::var (juce::Array<juce::var> { someValue (0), someValue (0) });

        for (const auto& text : { juce::JSON::toString (document, true), juce::JSON::toString (document, false), PresetJsonWriter::toText (document) })
        {
            SCOPED_TRACE (text.substring (0, 300));
            ASSERT_TRUE (BoundedJson::isWithinBounds (text));
            EXPECT_EQ (asText (BoundedJson::parse (text)), asText (juce::JSON::parse (text)));
            EXPECT_EQ (asText (BoundedJson::fromString (text)), asText (juce::JSON::fromString (text)));
            EXPECT_TRUE (BoundedJson::parse (text).isArray());
        }
    }
}

TEST (BoundedJson, textThatIsNotWellFormedIsRepairedBeforeTheGuardOrTheParserReadsIt)
{
    // Bytes made into a string unchecked, as String::fromUTF8 makes them.
    const auto unchecked = [] (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); };
    const std::string r = "\xef\xbf\xbd";
    const std::string tooDeep (BoundedJson::maximumDepth + 1, '[');

    struct Case
    {
        std::string bytes;
        juce::var parsed;
    };

    std::vector<Case> cases {
        // A string that ends in a backslash and a lead byte cut off: nothing past the text is read.
        { "[\"\\\xf0", {} },
        // The repaired string ends at the quote, and the brackets after it count.
        { "[\"\\\xf1\"," + tooDeep + std::string (tooDeep.size() + 1, ']'), {} },
        { "[\"\\\xf1\",[[]]]", juce::JSON::parse (juce::String::fromUTF8 (("[\"" + r + "\",[[]]]").c_str())) },
    };

    // A cut-off character ahead of a quote and a nest far deeper than the stack holds. JUCE's parser
    // steps over as many bytes as a lead byte announces wherever it skips whitespace, so where the
    // character's partial value is whitespace (a tab, a space) the quote goes with it and each
    // bracket that the guard saw inside a string is one more level of recursion.
    for (const auto* cutOff : { "\xe0\x89", "\xe0\xa0", "\xf0\x80\x89", "\xc3", "\xe0", "\xf0\x9f\x98", "\xed\xa0" })
        cases.push_back ({ "[" + std::string (cutOff) + "\"" + std::string (400000, '['), {} });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) juce::jmin<size_t> (c.bytes.size(), 16)));
        const auto text = unchecked (c.bytes);
        EXPECT_FALSE (BoundedJson::isWithinBounds (text));
        EXPECT_EQ (asText (BoundedJson::parse (text)), asText (c.parsed));
        EXPECT_EQ (asText (BoundedJson::fromString (text)), asText (c.parsed));
    }
}

TEST (WellFormedText, eachFaultBecomesOneReplacementCharacter)
{
    const std::string r = "\xef\xbf\xbd";

    const std::pair<std::string, std::string> cases[] {
        { "Plain & <ASCII>", "Plain & <ASCII>" },
        { "Caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbe\xef\xbf\xbf", "Caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbe\xef\xbf\xbf" },
        { "Caf\xe9", "Caf" + r },
        { "Caf\xe9 Lo-Fi", "Caf" + r + " Lo-Fi" },
        { "a\xed\xa0\x80z", "a" + r + "z" },                   // a surrogate
        { "\xed\xa0\xbd\xed\xb8\x80", r + r },                  // a pair, each half encoded alone
        { "\xf4\x90\x80\x80|\xf7\xbf\xbf\xbf", r + "|" + r },   // past U+10FFFF
        { "\xc1\xb2|\xe0\x80\xaf", r + "|" + r },                // overlong "r" and "/"
        { "\x80\xbf", r + r },                                  // continuations alone
        { "\xf8\x88\x80\x80\x80", r + r + r + r + r },           // no such lead byte
        { "a\xf0\x9f", "a" + r },                               // cut off at the end
        { "\xf0\x9f|", r + "|" },                               // cut off by another character
    };

    for (const auto& [bytes, expected] : cases)
    {
        SCOPED_TRACE (bytes);
        const auto text = WellFormedText::fromUtf8 (bytes.data(), bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), expected);
        EXPECT_EQ (WellFormedText::isWellFormedUtf8 (bytes.data(), bytes.size()), bytes == expected);
        EXPECT_EQ (std::string (WellFormedText::repaired (juce::String::fromUTF8 (bytes.data(), (int) bytes.size())).toRawUTF8()), expected);
    }

    // Like a string, the text ends at a zero byte.
    EXPECT_EQ (WellFormedText::fromUtf8 ("ab\0\xffz", 5), "ab");
}
