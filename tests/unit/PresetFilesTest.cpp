/*
 * Tests how the preset manager writes, rewrites and reads preset files, using PresetFixture for
 * the processor, its manager, the preset folders under the home Library path and a captured log.
 * Constructing a processor is expected to rewrite the six factory JSON files byte for byte while
 * leaving other files alone, whereas a manager built on its own touches no folder.
 * PresetJsonWriter is checked directly for number formatting and one-line layout, then again
 * through saved user presets, whose keys follow ParamIDs::all order. The remaining tests cover
 * what applyPresetJson accepts, the plain values each factory preset gives, and the custom-state
 * hooks carried by presets and plugin state.
 */
#include "helpers/PresetFixture.h"
#include "presets/PresetJsonWriter.h"
#include "processor/ParamIDs.h"

#include <optional>

using pendrift::test::PresetFixture;

namespace
{
    // The six names the factory folder must hold, each stored as the name plus .json.
    const juce::StringArray factoryNames { "Default", "70s Tape Wobble", "Cassette Lo-Fi",
                                           "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals" };

    // The exact bytes of Default.json, 452 in UTF-8. Float values are widened to double and
    // written with fifteen decimals, so 0.15f appears as 0.150000005960464. Keys here are in
    // alphabetical order.
    const char* const defaultFileText =
        R"({"parameters": {"blend": 0.5, "delay": 0.0, "feedback": 0.0, "focus_high": 1.0, "focus_low": 0.0, )"
        R"("mix": 0.5, "mono_safe": 1.0, "random_amt": 0.150000005960464, "unison_detune": 0.300000011920929, )"
        R"("unison_dist": 0.0, "unison_spread": 0.75, "unison_voices": 0.25, "width": 0.5, "wobble_depth": 0.25, )"
        R"("wobble_era": 0.5, "wobble_rate": 0.036832999438047, "wobble_shape": 0.0, "wobble_sync": 0.0}, )"
        R"("version": "1.0.0", "plugin": "Pendrift", "factory": true})";

    // Lists every child, both files and folders, without recursing, and sorts them
    // case-sensitively. An extra or missing entry then shows as a mismatch against an expectation
    // sorted the same way.
    juce::StringArray fileNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }
}

using PresetFiles = PresetFixture;

TEST_F (PresetFiles, constructionWritesTheSixFactoryFilesButNoUserFolder)
{
    auto expected = factoryNames;
    for (auto& name : expected)
        name += ".json";
    expected.sort (false);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The path is compared as text, so it must use forward slashes under the home folder.
    EXPECT_EQ (factoryFolder().getFullPathName(), home.getFullPathName() + "/Library/Pendrift/Presets/Factory");
    EXPECT_EQ (fileNamesIn (factoryFolder()), expected);
    // Writing the factory presets must not create the User folder.
    EXPECT_FALSE (userFolder().exists());

    // A second processor writes them again and says how many it was handed.
    PendriftAudioProcessor second;
    EXPECT_EQ (log.lines, juce::StringArray { "[PresetManager] Factory presets initialized: 6" });
    EXPECT_EQ (fileNamesIn (factoryFolder()), expected);
}

TEST_F (PresetFiles, aManagerOfItsOwnTouchesNoFolder)
{
    // Removes the Library folder first, so any folder the new manager created would be detected.
    ASSERT_TRUE (libraryFolder().deleteRecursively());

    // A manager built directly on the fixture's parameter tree, without a processor, must neither
    // write files nor log. It still reports Default as current and the same preset root.
    TolvanePresetManager other { processor.apvts, "Pendrift" };

    EXPECT_EQ (other.getCurrentPresetName(), "Default");
    EXPECT_EQ (other.getPresetsDirectory(), presetRoot());
    EXPECT_FALSE (libraryFolder().exists());
    EXPECT_TRUE (log.lines.isEmpty());
}

TEST_F (PresetFiles, factoryFilesHoldTheExactTextOfTheTable)
{
    // Guards the reference literal itself, so an edit to it cannot silently change what the later
    // comparisons check.
    EXPECT_EQ (juce::String (defaultFileText).getNumBytesAsUTF8(), 452u);

    juce::MemoryBlock bytes;
    // Reads the file as raw bytes, so any change in line endings or encoding would make the
    // comparison fail.
    ASSERT_TRUE (factoryFile ("Default").loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String (defaultFileText));

    const auto cassette = factoryFile ("Cassette Lo-Fi").loadFileAsString();
    // Files store normalised values: the focus_low that reads as a plain 20 later in this file is
    // stored as 0.000253000005614.
    EXPECT_TRUE (cassette.contains (R"("focus_low": 0.000253000005614, )")) << cassette;
    EXPECT_TRUE (cassette.contains (R"("feedback": 0.1875, )")) << cassette;
}

TEST_F (PresetFiles, constructionRestoresAnEditedFactoryFileAndKeepsStrayFiles)
{
    // Damages the folder in three ways: an edited factory file, a deleted one, and an extra file
    // that is not a factory name.
    ASSERT_TRUE (factoryFile ("Default").replaceWithText (R"({"parameters": {"blend": 0.9}})"));
    ASSERT_TRUE (factoryFile ("Supersaw Synth").deleteFile());
    ASSERT_TRUE (factoryFile ("Extra").replaceWithText ("{}"));

    // Constructing another processor is what triggers the rewrite.
    PendriftAudioProcessor next;

    EXPECT_EQ (factoryFile ("Default").loadFileAsString(), juce::String (defaultFileText));
    EXPECT_TRUE (factoryFile ("Supersaw Synth").existsAsFile());
    // Extra.json keeps its text, so the rewrite does not clear the folder.
    EXPECT_EQ (factoryFile ("Extra").loadFileAsString(), "{}");
}

TEST_F (PresetFiles, aFactoryFileThatCannotBeWrittenDoesNotStopTheOthers)
{
    // A folder in the place of Default.json makes its replacement fail whatever the user's rights.
    ASSERT_TRUE (factoryFile ("Default").deleteFile());
    // Turns Default.json into a directory that holds a file, which a file write cannot replace.
    ASSERT_TRUE (factoryFile ("Default").getChildFile ("inside").create());
    ASSERT_TRUE (factoryFile ("Thick Vocals").replaceWithText ("old"));

    PendriftAudioProcessor next;

    EXPECT_TRUE (factoryFile ("Default").isDirectory());
    // Thick Vocals is still restored, and the log still reports six, even though Default.json
    // could not be written.
    EXPECT_NE (factoryFile ("Thick Vocals").loadFileAsString(), "old");
    EXPECT_EQ (log.lines, juce::StringArray { "[PresetManager] Factory presets initialized: 6" });
}

TEST (PresetJsonWriter, writesNumbersWithAtMostFifteenDecimals)
{
    // Fifteen decimals keep 0.3f, widened to double, as 0.300000011920929. By contrast, 0.1 + 0.2
    // collapses to 0.3, because its error lies beyond the fifteenth decimal. Whole numbers keep a
    // trailing .0, very small and very large values use a short exponent, and NaN is written as
    // null.
    const std::pair<double, const char*> cases[] {
        { 0.0, "0.0" },
        { 1.0, "1.0" },
        { 364.0, "364.0" },
        { 0.5, "0.5" },
        { -0.25, "-0.25" },
        { (double) 0.3f, "0.300000011920929" },
        { (double) 0.15f, "0.150000005960464" },
        { (double) 0.000253f, "0.000253000005614" },
        { 0.1 + 0.2, "0.3" },
        { 1.0e-6, "1.0e-6" },
        { 2.5e7, "2.5e7" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
    };

    // Streams the value into the failure message, so a failing case can be identified.
    for (const auto& [value, text] : cases)
        EXPECT_EQ (PresetJsonWriter::formatNumber (value), text) << value;
}

TEST (PresetJsonWriter, writesDocumentsOnOneLineAsJuceLaysThemOut)
{
    // Parsed from UTF-8, so the é is a real non-ASCII character in the document.
    const auto document = juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (
        R"({"a": [1, 2.5, {"b": "q\"é"}], "c": {}, "d": [], "e": null, "f": false})")));

    EXPECT_EQ (PresetJsonWriter::toText (document),
               R"({"a": [1, 2.5, {"b": "q\"\u00e9"}], "c": {}, "d": [], "e": null, "f": false})");
    // For this document, the writer must agree with juce::JSON::toString in its all-on-one-line
    // mode.
    EXPECT_EQ (PresetJsonWriter::toText (document), juce::JSON::toString (document, true));
}

TEST_F (PresetFiles, aUserPresetListsEveryParameterInLayoutOrderOnOneLine)
{
    ASSERT_TRUE (manager.savePreset ("Mine"));
    const auto text = userFile ("Mine").loadFileAsString();

    // Rejects either a carriage return or a line feed anywhere in the text.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // Keys follow layout order, not alphabetical order: wobble_era comes right after blend here,
    // unlike in the factory text.
    EXPECT_TRUE (text.startsWith (R"({"parameters": {"blend": 0.5, "wobble_era": 0.5, )")) << text;
    EXPECT_TRUE (text.contains (R"("unison_detune": 0.300000011920929, )")) << text;
    EXPECT_TRUE (text.contains (R"("mono_safe": 1.0, )")) << text;
    // A user preset ends with version and plugin but has no factory flag.
    EXPECT_TRUE (text.endsWith (R"(}, "version": "1.0.0", "plugin": "Pendrift"})")) << text;

    const auto document = juce::JSON::parse (text);
    const auto& properties = document.getDynamicObject()->getProperties();
    // Exactly three top-level keys are allowed: parameters first, then version and plugin.
    ASSERT_EQ (properties.size(), 3);
    EXPECT_EQ (properties.getName (0).toString(), "parameters");

    const auto& parameters = properties.getValueAt (0).getDynamicObject()->getProperties();
    // Exactly one entry per ParamIDs::all id, each checked at its position.
    ASSERT_EQ (parameters.size(), (int) std::size (ParamIDs::all));

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters.getName (i).toString(), ParamIDs::all[i]);
}

TEST_F (PresetFiles, applyingADocumentSetsWhatItNamesAndRefusesNonObjects)
{
    struct Case
    {
        const char* text;
        bool applied;
        std::optional<float> blend; // normalised, after the call; none when it keeps its value
    };

    // Keys match case-sensitively, and unknown keys are ignored. A parameters value that is not an
    // object changes nothing but still counts as applied, as do foreign plugin, version and
    // factory fields. Values are converted: true becomes 1, the string "0.75" becomes 0.75, null
    // becomes 0, and out-of-range numbers, 1e999 included, are clamped into the range 0 to 1.
    // Anything that does not parse to an object returns false: arrays, scalars, truncated text and
    // the empty string.
    const Case cases[] {
        { R"({"parameters": {"blend": 0.25, "nonsense": 1}})", true, 0.25f },
        { R"({"parameters": {"Blend": 0.25}})", true, {} },
        { R"({"version": "1.0.0"})", true, {} },
        { R"({})", true, {} },
        { R"({"parameters": [0.25]})", true, {} },
        { R"({"parameters": 0.25})", true, {} },
        { R"({"parameters": {"blend": true}})", true, 1.0f },
        { R"({"parameters": {"blend": "0.75"}})", true, 0.75f },
        { R"({"parameters": {"blend": null}})", true, 0.0f },
        { R"({"parameters": {"blend": 2}})", true, 1.0f },
        { R"({"parameters": {"blend": -3}})", true, 0.0f },
        { R"({"parameters": {"blend": 1e999}})", true, 1.0f },
        { R"({"parameters": {"blend": 0.25}, "plugin": "Other", "version": "9.9", "factory": true})", true, 0.25f },
        { R"([{"parameters": {"blend": 0.25}}])", false, {} },
        { R"(2)", false, {} },
        { R"("text")", false, {} },
        { R"(true)", false, {} },
        { R"(null)", false, {} },
        { R"({"parameters": {"blend": 0.25})", false, {} },
        { "", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Resets blend to 0.6 before each case, so a case that leaves it alone can be told apart
        // from one that writes it.
        parameter (ParamIDs::blend).setValueNotifyingHost (0.6f);
        auto before = normalisedValues();

        EXPECT_EQ (manager.applyPresetJson (juce::JSON::parse (c.text)), c.applied);

        // Index 0 is blend, the first parameter in layout order. Only its expected value is
        // replaced, so every other parameter must stay unchanged.
        before[0] = c.blend.value_or (before[0]);
        EXPECT_EQ (normalisedValues(), before);
    }

    // Refused documents are not logged.
    EXPECT_TRUE (log.lines.isEmpty());
}

TEST_F (PresetFiles, factoryPresetsGiveThePlainValuesOfTheirTable)
{
    // Every parameter moved away from the layout default first, so a value that survives shows.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (0.93f);

    ASSERT_TRUE (manager.loadPreset ("Default"));

    for (auto* p : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);

        // wobbleRate is skipped because Default stores a rate other than the layout default; it is
        // checked below as 0.11.
        if (ranged.getParameterID() != ParamIDs::wobbleRate)
        {
            EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << ranged.getParameterID();
        }
    }

    struct Expectation
    {
        const char* preset;
        const char* id;
        float plainValue;
    };

    // Plain values that each parameter reports after loading, converted from the normalised
    // numbers stored in the files.
    const Expectation expectations[] {
        { "Default", ParamIDs::wobbleRate, 0.11f },
        { "70s Tape Wobble", ParamIDs::wobbleRate, 0.1f },
        { "70s Tape Wobble", ParamIDs::focusHigh, 1638.0f },
        { "Cassette Lo-Fi", ParamIDs::wobbleRate, 0.17f },
        { "Cassette Lo-Fi", ParamIDs::focusHigh, 1005.0f },
        { "Cassette Lo-Fi", ParamIDs::focusLow, 20.0f },
        { "Cassette Lo-Fi", ParamIDs::wobbleEra, 2.0f },
        { "Cassette Lo-Fi", ParamIDs::wobbleShape, 2.0f },
        { "Cassette Lo-Fi", ParamIDs::unisonVoices, 0.0f },
        { "Cassette Lo-Fi", ParamIDs::unisonDetune, 8.0f },
        { "Cassette Lo-Fi", ParamIDs::delay, 3.0f },
        { "Cassette Lo-Fi", ParamIDs::feedback, 15.0f },
        { "Hybrid Wobble Unison", ParamIDs::wobbleRate, 0.13f },
        { "Hybrid Wobble Unison", ParamIDs::focusHigh, 6521.0f },
        { "Hybrid Wobble Unison", ParamIDs::wobbleShape, 1.0f },
        { "Hybrid Wobble Unison", ParamIDs::unisonVoices, 2.0f },
        { "Hybrid Wobble Unison", ParamIDs::monoSafe, 0.0f },
        { "Hybrid Wobble Unison", ParamIDs::width, 130.0f },
        { "Supersaw Synth", ParamIDs::unisonVoices, 3.0f },
        { "Supersaw Synth", ParamIDs::focusHigh, 20000.0f },
        { "Supersaw Synth", ParamIDs::delay, 5.0f },
        { "Thick Vocals", ParamIDs::focusHigh, 1044.0f },
        { "Thick Vocals", ParamIDs::focusLow, 20.0f },
        { "Thick Vocals", ParamIDs::mix, 45.0f },
        { "Thick Vocals", ParamIDs::randomAmt, 10.0f },
    };

    for (const auto& e : expectations)
    {
        SCOPED_TRACE (juce::String (e.preset) + " " + e.id);
        ASSERT_TRUE (manager.loadPreset (e.preset));
        // The 1e-4 tolerance absorbs float error in the conversion from normalised to plain
        // values.
        EXPECT_NEAR (plain (e.id), e.plainValue, 1.0e-4f);
        // Every factory preset listed here must leave wobbleSync and unisonDist at zero.
        EXPECT_EQ (plain (ParamIDs::wobbleSync), 0.0f);
        EXPECT_EQ (plain (ParamIDs::unisonDist), 0.0f);
    }
}

TEST_F (PresetFiles, customStateHooksTravelWithPresetsAndState)
{
    const auto custom = juce::JSON::parse (R"({"tape": "worn"})");
    juce::String received;
    // The hooks are callables set on the manager: saving asks getCustomState, and loading hands
    // what it finds to setCustomState.
    manager.getCustomState = [custom] { return custom; };
    manager.setCustomState = [&received] (const juce::var& v) { received = juce::JSON::toString (v, true); };

    ASSERT_TRUE (manager.savePreset ("Hooked"));
    // customState is written between parameters and version in the saved text.
    EXPECT_TRUE (userFile ("Hooked").loadFileAsString().contains (R"("customState": {"tape": "worn"}, "version")"));
    ASSERT_TRUE (manager.loadPreset ("Hooked"));
    EXPECT_EQ (received, R"({"tape": "worn"})");

    // Cleared, so the next check passes only if restoring plugin state calls the hook again.
    received.clear();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (received, R"({"tape": "worn"})");
}
