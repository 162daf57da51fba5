/*
 * Tests the processor's saved state block and how setStateInformation treats it: the block layout,
 * which attributes and PARAM children are written, and what a restore takes back. Any block that
 * is refused must leave both the parameters and the current preset name exactly as they were,
 * which snapshot() compares in one string. Further tests cover the root tag, missing or
 * non-numeric values, and a size limit that every later save must still fit. Others cover
 * malformed, over-long or random preset names, and reading the name while another thread restores.
 * The fixture supplies processor, manager and the parameter and plain helpers.
 */
#include "helpers/HostileInputs.h"
#include "helpers/PresetFixture.h"
#include "presets/StateXmlScan.h"
#include "processor/ParamIDs.h"

#include <cstring>
#include <optional>
#include <thread>

using pendrift::test::PresetFixture;

using pendrift::test::hostileInputs::stateBlock;

namespace
{
    // Skips the 8-byte header (4-byte magic, 4-byte length) and drops the trailing null, so a
    // block of n bytes yields n - 9 bytes of XML text.
    juce::String saveAsText (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }
}

class PluginState : public PresetFixture
{
protected:
    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void restore (const juce::String& xmlText) { restore (stateBlock (xmlText)); }

    /** Everything a restore may change. */
    juce::String snapshot()
    {
        // Joining the tree's XML with the name means a single comparison catches a change to
        // either.
        return processor.apvts.copyState().toXmlString() + manager.getCurrentPresetName();
    }
};

TEST_F (PluginState, aSavedBlockIsTheFrameworksStoredXml)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // More than 9 bytes guarantees at least one byte of text beyond the header and terminator
    // before bytes are indexed below.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field counts only the text, not the header or the trailing null checked next.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = saveAsText (processor);
    // After the XML header the whole document sits on one line, so the text holds neither kind of
    // line break.
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters currentPreset="Default">)")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The only root attribute is currentPreset, and no CustomState child is written.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getNumChildElements(), 18);
    EXPECT_EQ (xml->getChildByName ("CustomState"), nullptr);

    // Children are expected in case-sensitive id order: blend comes first with its default 0.5,
    // and delay second with 0.0.
    juce::StringArray ids (ParamIDs::all, (int) std::size (ParamIDs::all));
    ids.sort (false);

    for (int i = 0; i < xml->getNumChildElements(); ++i)
    {
        EXPECT_TRUE (xml->getChildElement (i)->hasTagName ("PARAM"));
        EXPECT_EQ (xml->getChildElement (i)->getStringAttribute ("id"), ids[i]);
    }

    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("value"), "0.5");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("value"), "0.0");
}

TEST_F (PluginState, aNewProcessorTakesBackTheParametersAndAnAwkwardPresetName)
{
    const auto& parameters = processor.getParameters();

    // Gives each parameter a different value, from 0.95 for the first down to 0.10 for the
    // eighteenth, so a value landing on the wrong parameter shows up.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (0.95f - 0.05f * (float) i);

    const juce::String name { R"(Say "hi" & <bye>)" };
    ASSERT_TRUE (manager.savePreset (name));

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Quotes, the ampersand and the angle brackets in the name must be written as entities inside
    // the attribute.
    EXPECT_TRUE (saveAsText (processor).contains ("currentPreset=\"Say &quot;hi&quot; &amp; &lt;bye&gt;\""));

    PendriftAudioProcessor other;
    // A second processor restores the block, so nothing left in the first processor's state can
    // hide a lost value.
    other.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (other.presetManager.getCurrentPresetName(), name);

    for (const auto* id : ParamIDs::all)
        EXPECT_EQ (other.apvts.getRawParameterValue (id)->load(), plain (id)) << id;
}

TEST_F (PluginState, blocksThatHoldNoDocumentChangeNothing)
{
    parameter (ParamIDs::mix).setValueNotifyingHost (0.8f);
    manager.setCurrentPresetName ("Kept");
    const auto before = snapshot();

    juce::MemoryBlock valid;
    processor.getStateInformation (valid);
    // The name in the text is changed, so any case that is partly taken would show "Changed" in
    // the snapshot.
    const auto text = saveAsText (processor).replace ("Kept", "Changed");

    juce::MemoryBlock cut { stateBlock (text) };
    // Halving the block leaves its length field larger than the bytes that remain.
    cut.setSize (cut.getSize() / 2);

    // A byte that no UTF-8 sequence starts with, inside a parameter's value.
    auto notUtf8 = stateBlock (text);
    // Worked: the prefix searched for is 23 characters long, so 8 header bytes plus its offset
    // plus 23 lands on the first character of mix's value.
    static_cast<char*> (notUtf8.getData())[8 + text.indexOf ("<PARAM id=\"mix\" value=\"") + 23] = (char) 0xff;

    // An overlong encoding of "r" in a tag name, which JUCE's own check lets through.
    auto overlong = stateBlock (text.replace ("<PARAM id=\"mix\"", "<PARx id=\"mix\""));
    // The offset plus 4 lands on the x that replace() put into the tag name; it and the byte after
    // it are overwritten.
    auto* overlongBytes = static_cast<char*> (overlong.getData()) + 8 + text.indexOf ("<PARAM id=\"mix\"") + 4;
    overlongBytes[0] = (char) 0xc1;
    overlongBytes[1] = (char) 0xb2;

    // The cases are: a header with no length, wrong magic, zero, negative or too-large lengths,
    // truncated or non-XML text, invalid or overlong UTF-8, a misplaced processing instruction, a
    // repeated attribute and an empty block. Each must be refused whole.
    const std::pair<const char*, juce::MemoryBlock> blocks[] {
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "other magic", stateBlock (text, {}, "VC1!") },
        { "length 0", stateBlock (text, 0) },
        { "negative length", stateBlock (text, -5) },
        { "cut text", cut },
        { "longer length than text", stateBlock (text.dropLastCharacters (20), text.getNumBytesAsUTF8() + 100) },
        { "not XML", stateBlock ("currentPreset=\"Changed\"") },
        { "not UTF-8", notUtf8 },
        { "overlong UTF-8", overlong },
        { "processing instruction before text in an element",
          stateBlock (text.replace ("<PARAM id=\"mix\"", "<?xml version=\"1.0\"?> x\"><PARAM id=\"mix\"")) },
        { "repeated attribute", stateBlock (text.replace ("id=\"mix\"", "id=\"mix\" value=\"1.0\"")) },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& [what, block] : blocks)
    {
        SCOPED_TRACE (what);
        restore (block);
        EXPECT_EQ (snapshot(), before);
    }
}

TEST_F (PluginState, theRootTagDecidesWhetherParametersAreRestored)
{
    parameter (ParamIDs::mix).setValueNotifyingHost (0.8f);
    manager.setCurrentPresetName ("Before");

    // A root tag other than Parameters leaves the parameters alone, so mix stays at 80, yet its
    // currentPreset is still taken as the name.
    restore (R"(<Other currentPreset="Foreign"><PARAM id="mix" value="10.0"/></Other>)");
    EXPECT_EQ (plain (ParamIDs::mix), 80.0f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Foreign");

    restore (R"(<Other><PARAM id="mix" value="10.0"/></Other>)");
    // Without a currentPreset attribute the name falls back to "Default".
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");

    manager.setCurrentPresetName ("Before");
    // A lower-case parameters root still restores the parameters. Its lower-case currentpreset
    // attribute is not taken as the name, so the name becomes "Default". Its other attributes are
    // kept and currentPreset is added on save, as checked below.
    restore (R"(<parameters currentpreset="Lower" extra="kept"><PARAM id="mix" value="10.0"/></parameters>)");
    EXPECT_EQ (plain (ParamIDs::mix), 10.0f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");

    const auto saved = saveAsText (processor);
    EXPECT_TRUE (saved.contains (R"(<parameters currentpreset="Lower" extra="kept" currentPreset="Default">)")) << saved;
}

TEST_F (PluginState, aRestoredNameOnlyNamesThePreset)
{
    // Restoring a name does not load that preset's values: focusHigh, absent from the state, keeps
    // its 20000 Hz default.
    restore (R"(<Parameters currentPreset="Cassette Lo-Fi"><PARAM id="blend" value="0.25"/></Parameters>)");

    EXPECT_EQ (manager.getCurrentPresetName(), "Cassette Lo-Fi");
    EXPECT_EQ (plain (ParamIDs::blend), 0.25f);
    EXPECT_EQ (plain (ParamIDs::focusHigh), 20000.0f);
}

TEST_F (PluginState, aParameterMissingFromTheStateKeepsItsValueAndIsSavedLast)
{
    const auto xml = juce::parseXML (saveAsText (processor));
    ASSERT_NE (xml, nullptr);
    // Removes mix from the saved state and changes blend, so the restore has one parameter to set
    // and one to leave alone.
    xml->removeChildElement (xml->getChildByAttribute ("id", ParamIDs::mix), true);
    xml->getChildByAttribute ("id", ParamIDs::blend)->setAttribute ("value", 0.25);

    // mix is set to 80 (0.8 of 0..100) after the save, so if it keeps that value, the missing
    // child left it as it was.
    parameter (ParamIDs::mix).setValueNotifyingHost (0.8f);
    restore (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    EXPECT_EQ (plain (ParamIDs::blend), 0.25f);
    EXPECT_EQ (plain (ParamIDs::mix), 80.0f);

    const auto saved = juce::parseXML (saveAsText (processor));
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (saved->getNumChildElements(), 18);
    // The parameter missing from the state is written as the last of the 18 children, at index 17.
    EXPECT_EQ (saved->getChildElement (17)->getStringAttribute ("id"), ParamIDs::mix);
    EXPECT_EQ (saved->getChildElement (17)->getDoubleAttribute ("value"), 80.0);
}

TEST_F (PluginState, theCurrentNameMayBeReadWhileAnotherThreadRestores)
{
    const juce::MemoryBlock blocks[] { stateBlock (R"(<Parameters currentPreset="Alpha Preset Name"/>)"),
                                       stateBlock (R"(<Parameters currentPreset="Beta"/>)") };
    std::atomic<bool> done { false };

    // The restorer alternates between the two blocks 2000 times while this thread keeps reading
    // the name.
    std::thread restorer ([&]
    {
        for (int i = 0; i < 2000; ++i)
            processor.setStateInformation (blocks[i % 2].getData(), (int) blocks[i % 2].getSize());

        done = true;
    });

    juce::StringArray seen;

    while (! done)
        seen.addIfNotAlreadyThere (manager.getCurrentPresetName());

    restorer.join();
    // Only whole names may have been read: either block's name or "Default". A torn or mixed
    // string stays in seen and fails the check.
    seen.removeString ("Alpha Preset Name");
    seen.removeString ("Beta");
    seen.removeString ("Default");
    EXPECT_TRUE (seen.isEmpty()) << seen.joinIntoString (", ");
}

TEST_F (PluginState, aValueThatIsNoFiniteNumberCountsAsMissing)
{
    struct Case
    {
        juce::String params;
        float blend; // plain value afterwards; 0.6 is the value before
    };

    const auto param = [] (const char* value) { return juce::String (R"(<PARAM id="blend" value=")") + value + "\"/>"; };

    // Blend's range is 0 to 1, so "7" clamps to 1.0. "1e39" overflows a float and, like nan, -inf,
    // trailing text or an empty value, leaves blend at 0.6 as if the child were absent.
    const Case cases[] {
        { param ("0.25"), 0.25f },
        { param (" +0.25 "), 0.25f },
        { param ("2.5e-1"), 0.25f },
        { param ("7"), 1.0f },
        { param ("nan"), 0.6f },
        { param ("-inf"), 0.6f },
        { param ("1e39"), 0.6f },
        { param ("0.25abc"), 0.6f },
        { param (""), 0.6f },
        { R"(<PARAM id="blend"/>)", 0.5f }, // no value at all: the default, as before
        // The framework takes the last child that names a parameter; an unusable one drops out.
        { param ("0.25") + param ("nan"), 0.25f },
        { R"(<Other id="blend" value="nan"/>)", 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.params);
        // Blend and mix are reset before each case, so every case starts from 0.6 and 80.
        parameter (ParamIDs::blend).setValueNotifyingHost (0.6f);
        parameter (ParamIDs::mix).setValueNotifyingHost (0.8f);

        restore (R"(<Parameters currentPreset="Named">)" + c.params + R"(<PARAM id="mix" value="30.0"/></Parameters>)");

        EXPECT_FLOAT_EQ (plain (ParamIDs::blend), c.blend);
        // mix and the name must be restored in every case, so an unusable blend value never
        // refuses the whole state.
        EXPECT_EQ (plain (ParamIDs::mix), 30.0f);
        EXPECT_EQ (manager.getCurrentPresetName(), "Named");

        const auto saved = juce::parseXML (saveAsText (processor));
        ASSERT_NE (saved, nullptr);
        // The saved state must carry the value blend actually holds after the restore.
        EXPECT_FLOAT_EQ ((float) saved->getChildByAttribute ("id", ParamIDs::blend)->getDoubleAttribute ("value"), c.blend);
    }
}

TEST_F (PluginState, aStateIsTakenOnlyWhenEverySaveItLeadsToReadsBackToo)
{
    // A root attribute of '>' is written back as "&gt;", four times its size; PARAM children of
    // one parameter are written back as they came, and the missing ones are added.
    const auto withAttribute = [] (int length)
    {
        return R"(<Parameters other=")" + juce::String::repeatedString (">", length) + R"("><PARAM id="mix" value="30.0"/></Parameters>)";
    };

    const auto withChildren = [] (int length)
    {
        const juce::String child { R"(<PARAM id="mix" value="30.0"/>)" };
        return "<Parameters>" + juce::String::repeatedString (child, length / child.length()) + "</Parameters>";
    };

    // The cases sit on both sides of this byte limit on the state text.
    const auto limit = (int) StateXmlScan::maximumBytes;
    int taken = 0, refused = 0;

    // Worked: limit/3 '>' characters become limit·4/3 bytes of "&gt;" when written back, which is
    // past the limit, while limit/5 become 4/5 of it. The child texts have roughly their given
    // length, and the 17 missing parameters are added on save.
    for (const auto& text : { withAttribute (limit / 3), withAttribute (limit / 5), withAttribute (limit / 4 - 2000),
                              withChildren (limit - 20000), withChildren (limit - 8000), withChildren (limit - 100) })
    {
        SCOPED_TRACE (text.length());
        parameter (ParamIDs::mix).setValueNotifyingHost (0.8f);
        const auto before = snapshot();
        restore (text);

        // A refused state leaves mix at 80 and must leave the snapshot untouched.
        if (plain (ParamIDs::mix) != 30.0f)
        {
            EXPECT_EQ (snapshot(), before);
            ++refused;
            continue;
        }

        ++taken;
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // readStateXml must accept what is saved after the restore.
        ASSERT_NE (PendriftAudioProcessor::readStateXml (saved.getData(), (int) saved.getSize()), nullptr);

        // A preset operation may then name a preset, and the save must still restore.
        const auto longestName = juce::String::repeatedString ("\"", 255);
        manager.setCurrentPresetName (longestName);
        parameter (ParamIDs::mix).setValueNotifyingHost (0.45f);
        processor.getStateInformation (saved);
        // Changing the name and mix before restoring shows that both come back from the saved
        // block: mix to 45, and the name to the 255 quotes.
        manager.setCurrentPresetName ("Other");
        parameter (ParamIDs::mix).setValueNotifyingHost (0.1f);
        restore (saved);
        EXPECT_EQ (plain (ParamIDs::mix), 45.0f);
        EXPECT_EQ (manager.getCurrentPresetName(), longestName);
    }

    // Both sides of the limit were tried, for both shapes.
    EXPECT_EQ (taken, 4);
    EXPECT_EQ (refused, 2);

    // At most six bytes written for each of a file name's 255; a longer name costs only the name.
    manager.setCurrentPresetName ("Before");
    // 700 quotes are past the name limit, so the name falls back to "Default" while mix still
    // takes 30.
    restore (R"(<Parameters currentPreset=")" + juce::String::repeatedString ("&quot;", 700) + R"("><PARAM id="mix" value="30.0"/></Parameters>)");
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    EXPECT_EQ (plain (ParamIDs::mix), 30.0f);
    restore (R"(<Parameters currentPreset=")" + juce::String::repeatedString ("&quot;", 255) + R"("/>)");
    EXPECT_EQ (manager.getCurrentPresetName(), juce::String::repeatedString ("\"", 255));
}

TEST_F (PluginState, aStateWhoseOnlyFaultIsItsPresetNameRestoresItsParametersWithoutTheName)
{
    // The name's bytes go into the block as they are, valid UTF-8 or not.
    const auto withName = [] (const char* nameText, const char* elsewhere = "")
    {
        // fromUTF8 keeps invalid bytes such as "\xe9" in the string, so they reach the block
        // unchanged.
        return R"(<Parameters currentPreset=")" + juce::String::fromUTF8 (nameText, (int) std::strlen (nameText))
               + R"(" other="kept"><PARAM id="mix" value="12.5"/>)" + elsewhere + "</Parameters>";
    };

    // What an earlier version saved for a name holding a surrogate, into a new processor.
    restore (withName ("Caf&#55296;"));
    EXPECT_EQ (plain (ParamIDs::mix), 12.5f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");

    struct Case
    {
        const char* name;
        const char* elsewhere;
        bool restores;
    };

    // The first group holds names whose only fault is in the name text: out-of-range or surrogate
    // character references, unknown entities, a bare & or <, or a raw control or non-UTF-8 byte.
    // Each restores mix and drops the name. The last group adds a comment or a faulty value
    // elsewhere, and each must be refused whole.
    const Case cases[] {
        { "&#2097151;", "", true },
        { "&#xDFFF;", "", true },
        { "&#0;", "", true },
        { "&unknown;", "", true },
        { "a & b", "", true },
        { "a < b", "", true },
        { "Caf\xe9", "", true },
        { "\x01", "", true },

        // Everything else is judged as before.
        { "&#55296;", "<!-- note -->", false },
        { "&#55296;", R"(<PARAM id="blend" value="&#55296;"/>)", false },
        { "Fine", R"(<PARAM id="blend" value="&#55296;"/>)", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + std::string (" ") + c.elsewhere);
        parameter (ParamIDs::mix).setValueNotifyingHost (0.8f);
        manager.setCurrentPresetName ("Before");
        const auto before = snapshot();

        restore (withName (c.name, c.elsewhere));

        if (! c.restores)
        {
            EXPECT_EQ (snapshot(), before);
            continue;
        }

        EXPECT_EQ (plain (ParamIDs::mix), 12.5f);
        EXPECT_EQ (manager.getCurrentPresetName(), "Default");

        const auto saved = saveAsText (processor);
        // The root's other attributes are kept, and currentPreset is written after them.
        EXPECT_TRUE (saved.contains (R"(other="kept" currentPreset="Default")")) << saved;
    }
}

TEST_F (PluginState, anyPresetNameSavesAndRestoresWithEveryParameter)
{
    // Where a name ends up in the state: as the attribute of a one-line element.
    const auto writtenBytes = [] (const juce::String& name)
    {
        // Measures the name as it would be written: escaped inside the attribute of a one-line
        // element.
        juce::XmlElement element ("a");
        element.setAttribute ("currentPreset", name);
        return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8();
    };

    constexpr size_t limit = 4096;
    // A fixed seed makes the random names the same on every run.
    juce::Random random (20261212);

    const auto randomCharacter = [&random]
    {
        // Picks one of eight kinds of character: printable ASCII, XML specials, control
        // characters, 0x7f to 0x9f, surrogates, 0xfffe and 0xffff, values past 0x10ffff, or other
        // code points from 0xa0 up.
        switch (random.nextInt (8))
        {
            case 0:  return (juce::juce_wchar) (0x20 + random.nextInt (0x5f));
            case 1:  return (juce::juce_wchar) "&<>\"'"[random.nextInt (5)];
            case 2:  return (juce::juce_wchar) (1 + random.nextInt (0x1f));
            case 3:  return (juce::juce_wchar) (0x7f + random.nextInt (0x21));
            case 4:  return (juce::juce_wchar) (0xd800 + random.nextInt (0x800));
            case 5:  return (juce::juce_wchar) (0xfffe + random.nextInt (2));
            case 6:  return (juce::juce_wchar) (0x110000 + random.nextInt (0xf0000)); // as far as a string holds
            default: return (juce::juce_wchar) (0xa0 + random.nextInt (0x10ff60));
        }
    };

    struct Name
    {
        juce::String given, expected;

        void add (juce::juce_wchar c)
        {
            given += c;
            // expected is what a restore should give back: surrogates and values past 0x10ffff
            // become U+FFFD, and every other character stays as it is.
            expected += c <= 0x10ffff && (c < 0xd800 || c > 0xdfff) ? c : (juce::juce_wchar) 0xfffd;
        }
    };

    std::vector<Name> names;

    for (int i = 0; i < 40; ++i)
    {
        Name name;

        // Each random name has 1 to 40 characters.
        for (int length = 1 + random.nextInt (40); --length >= 0;)
            name.add (randomCharacter());

        names.push_back (name);
    }

    // Names at the limit of what a state takes back, filled up with single-byte characters.
    for (int i = 0; i < 4; ++i)
    {
        Name name;

        // Grows the name with random characters while it stays within 4096 written bytes, then
        // pads it with 'x', one byte each, to exactly 4096.
        for (;;)
        {
            auto longer = name;
            longer.add (randomCharacter());

            if (writtenBytes (longer.expected) > limit)
                break;

            name = longer;
        }

        while (writtenBytes (name.expected) < limit)
            name.add ('x');

        ASSERT_EQ (writtenBytes (name.expected), limit);
        names.push_back (name);
    }

    // One past it keeps the parameters and drops the name.
    auto tooLong = names.back();
    // One more 'x' makes 4097 written bytes, past the limit, so the expected name is "Default".
    tooLong.add ('x');
    tooLong.expected = "Default";
    names.push_back (tooLong);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.given.substring (0, 40).toStdString());

        // Random parameter values each round check that the parameters survive alongside any name,
        // including the over-long one.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());

        manager.setCurrentPresetName (name.given);
        juce::MemoryBlock block;
        processor.getStateInformation (block);

        PendriftAudioProcessor other;
        other.setStateInformation (block.getData(), (int) block.getSize());

        for (const auto* id : ParamIDs::all)
            EXPECT_EQ (other.apvts.getRawParameterValue (id)->load(), plain (id)) << id;

        EXPECT_EQ (other.presetManager.getCurrentPresetName(), name.expected);
    }
}
