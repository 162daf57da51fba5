#include "helpers/HostileInputs.h"
#include "presets/BoundedJson.h"
#include "presets/StateXmlScan.h"

#include <gtest/gtest.h>

namespace
{
    bool admits (const std::string& text) { return StateXmlScan::admits (text.data(), text.size()); }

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

TEST (BoundedJson, refusesOnlyTextTooLargeOrTooDeepAndParsesTheRestAsJuceDoes)
{
    const auto nested = [] (int levels, const juce::String& open, const juce::String& close)
    {
        return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
    };

    const auto limit = BoundedJson::maximumDepth;
    const auto padding = juce::String::repeatedString (" ", (int) BoundedJson::maximumBytes - 2);

    struct Case
    {
        const char* what;
        juce::String text;
        bool parses;
    };

    const Case cases[] {
        { "arrays at the limit", nested (limit, "[", "]"), true },
        { "objects at the limit", nested (limit - 1, R"({"a": )", "}").replace (R"("a": })", R"("a": {}})"), true },
        { "brackets inside strings", R"({"a": "[[[[{{{{\"[[[[", "b": '[[\'[[', "c": ")" + juce::String::repeatedString (R"(\"[)", 200) + "\"}", true },
        { "the size limit", "[" + padding + "]", true },
        { "arrays past the limit", nested (limit + 1, "[", "]"), false },
        { "objects past the limit", nested (limit + 1, R"({"a": )", "}"), false },
        { "deep and unclosed", pendrift::test::hostileInputs::deeplyNestedJson(), false },
        { "a byte past the size limit", "[ " + padding + "]", false },
        { "not JSON", "{", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (BoundedJson::parse (c.text).isVoid(), ! c.parses);
        EXPECT_EQ (BoundedJson::fromString (c.text).isVoid(), ! c.parses);
    }

    EXPECT_EQ (BoundedJson::fromString ("12.5"), juce::var (12.5));
    EXPECT_TRUE (BoundedJson::parse ("12.5").isVoid());
}
