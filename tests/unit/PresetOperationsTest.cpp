/*
 * Exercises the manager's save, load, delete and load-from-file operations against the folders and
 * log of PresetFixture. The tests check a round trip of every parameter, refusals that leave
 * files, parameters, the current name and the log untouched, and the fall back to Default when the
 * current preset is deleted. They also cover name handling: path-escaping and control-character
 * names are refused, punctuation and accents work, and files whose names are not valid text load
 * under a repaired name. loadPresetFromFile is checked for the names it gives presets, its size
 * limit and its log lines.
 */
#include "helpers/HostileInputs.h"
#include "helpers/PresetFixture.h"
#include "processor/ParamIDs.h"

using pendrift::test::PresetFixture;

using PresetOperations = PresetFixture;

namespace
{
    // A minimal preset that moves only blend, to 0.25.
    const char* const blendQuarter = R"({"parameters": {"blend": 0.25}})";
}

TEST_F (PresetOperations, savingAndLoadingBringsBackAllParameters)
{
    const auto& parameters = processor.getParameters();

    // Gives each parameter a distinct value (0.05, 0.10, 0.15 and so on), so a swapped or dropped
    // parameter breaks the comparison.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (0.05f + 0.05f * (float) i);

    const auto saved = normalisedValues();
    ASSERT_TRUE (manager.savePreset ("Mine"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");

    ASSERT_TRUE (manager.loadPreset ("Default"));
    // Loading Default in between must change something; otherwise the final comparison would prove
    // nothing.
    ASSERT_NE (normalisedValues(), saved);

    ASSERT_TRUE (manager.loadPreset ("Mine"));
    EXPECT_EQ (normalisedValues(), saved);
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");
    // Each successful save and load logs one line, in call order.
    EXPECT_EQ (log.lines, juce::StringArray ({ "[PresetManager] Preset saved: Mine",
                                               "[PresetManager] Preset loaded: Default",
                                               "[PresetManager] Preset loaded: Mine" }));
}

TEST_F (PresetOperations, savingTwiceReplacesTheFile)
{
    ASSERT_TRUE (manager.savePreset ("Mine"));
    parameter (ParamIDs::blend).setValueNotifyingHost (0.25f);
    // Saving the same name again replaces the file, leaving one file whose blend is now 0.25.
    ASSERT_TRUE (manager.savePreset ("Mine"));

    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (userFile ("Mine").loadFileAsString().startsWith (R"({"parameters": {"blend": 0.25, )"));
}

TEST_F (PresetOperations, emptyNamesAreRefusedSilently)
{
    // An empty name returns false without creating User or logging, and isFactoryPreset is false
    // for it.
    EXPECT_FALSE (manager.savePreset ({}));
    EXPECT_FALSE (manager.loadPreset ({}));
    EXPECT_FALSE (manager.deletePreset ({}));
    EXPECT_FALSE (manager.isFactoryPreset ({}));

    EXPECT_FALSE (userFolder().exists());
    EXPECT_TRUE (log.lines.isEmpty());
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
}

TEST_F (PresetOperations, factoryPresetsCannotBeOverwrittenOrDeleted)
{
    const auto factoryText = factoryFile ("Default").loadFileAsString();
    parameter (ParamIDs::blend).setValueNotifyingHost (0.25f);
    // Loading Thick Vocals sets a current name that the refused calls below must keep.
    ASSERT_TRUE (manager.loadPreset ("Thick Vocals"));
    log.lines.clear();

    EXPECT_TRUE (manager.isFactoryPreset ("Default"));
    // Factory detection is case-sensitive.
    EXPECT_FALSE (manager.isFactoryPreset ("default"));
    EXPECT_FALSE (manager.savePreset ("Default"));
    EXPECT_FALSE (manager.deletePreset ("Default"));

    EXPECT_EQ (factoryFile ("Default").loadFileAsString(), factoryText);
    // No user copy is created under the factory name either.
    EXPECT_FALSE (userFile ("Default").exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "Thick Vocals");
    EXPECT_EQ (log.lines, juce::StringArray ({ "[PresetManager] Cannot overwrite factory preset: Default",
                                               "[PresetManager] Cannot delete factory preset: Default" }));
}

TEST_F (PresetOperations, loadingPrefersTheFactoryFileAndReportsMissingPresets)
{
    ASSERT_TRUE (userFolder().createDirectory());
    // A user file that shares its name with a factory preset.
    ASSERT_TRUE (userFile ("Thick Vocals").replaceWithText (blendQuarter));

    ASSERT_TRUE (manager.loadPreset ("Thick Vocals"));
    // Blend reads the factory value of 1, not the 0.25 in the user file.
    EXPECT_EQ (plain (ParamIDs::blend), 1.0f);

    // A missing preset returns false and logs, but keeps the current name.
    EXPECT_FALSE (manager.loadPreset ("Nowhere"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Thick Vocals");
    EXPECT_EQ (log.lines, juce::StringArray ({ "[PresetManager] Preset loaded: Thick Vocals",
                                               "[PresetManager] Preset not found: Nowhere" }));
}

TEST_F (PresetOperations, userFilesThatDoNotParseAreRefusedAndEmptyObjectsLoad)
{
    ASSERT_TRUE (userFolder().createDirectory());
    ASSERT_TRUE (userFile ("Broken").replaceWithText ("{\"parameters\": "));
    ASSERT_TRUE (userFile ("Empty").replaceWithText ("{}"));
    // Over-deep JSON is refused just like malformed text.
    ASSERT_TRUE (userFile ("Deep").replaceWithText (pendrift::test::hostileInputs::deeplyNestedJson()));
    const auto before = normalisedValues();

    for (const auto* name : { "Broken", "Deep" })
        EXPECT_FALSE (manager.loadPreset (name)) << name;

    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    // Unparseable user files are refused without a log line, unlike the missing preset above.
    EXPECT_TRUE (log.lines.isEmpty());

    // An empty object loads, renames the current preset, and leaves every parameter as it was.
    EXPECT_TRUE (manager.loadPreset ("Empty"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Empty");
    EXPECT_EQ (normalisedValues(), before);
}

TEST_F (PresetOperations, loadingFromAFileNamesThePresetAfterTheFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    ASSERT_TRUE (folder.createDirectory());

    // A file of exactly the limit is a preset still; one byte more is refused unread.
    const auto padded = [] (juce::int64 size)
    {
        // Pads the blend document with spaces up to the given total length, so the file parses to
        // the same preset whatever its size.
        const juce::String text { blendQuarter };
        return text + juce::String::repeatedString (" ", (int) size - text.length());
    };

    struct Case
    {
        const char* fileName;
        juce::String text;
        bool loaded;
        const char* currentName;
        const char* logLine;
    };

    // Only a trailing .json, matched without regard to case, is cut from the name: My
    // Sound.preset.json becomes My Sound.preset and Loud.JSON becomes Loud, while Other.txt and
    // Pad v2.1 keep their full names. Files beyond the size limit, non-objects and over-deep text
    // fail to parse, but 63 levels of brackets inside an extra key still load.
    const Case cases[] {
        { "My Sound.preset.json", blendQuarter, true, "My Sound.preset", "Preset loaded from file: " },
        { "NoExtension", blendQuarter, true, "NoExtension", "Preset loaded from file: " },
        { "Other.txt", blendQuarter, true, "Other.txt", "Preset loaded from file: " },
        { "Pad v2.1", blendQuarter, true, "Pad v2.1", "Preset loaded from file: " },
        { "Loud.JSON", blendQuarter, true, "Loud", "Preset loaded from file: " },
        { "Limit.json", padded (TolvanePresetManager::maximumPresetFileSize), true, "Limit", "Preset loaded from file: " },
        { "TooLarge.json", padded (TolvanePresetManager::maximumPresetFileSize + 1), false, "Default", "Failed to parse preset file: " },
        { "Array.json", "[1, 2]", false, "Default", "Failed to parse preset file: " },
        { "Text.json", "not json", false, "Default", "Failed to parse preset file: " },
        { "Deep.json", pendrift::test::hostileInputs::deeplyNestedJson(), false, "Default", "Failed to parse preset file: " },
        { "Nested.json", R"({"parameters": {"blend": 0.25}, "extra": )" + juce::String::repeatedString ("[", 63)
                             + juce::String::repeatedString ("]", 63) + "}", true, "Nested", "Preset loaded from file: " },
        { "Missing.json", {}, false, "Default", "File not found: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = folder.getChildFile (c.fileName);

        // Missing.json has empty text, so it is never written.
        if (c.text.isNotEmpty())
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        // Name, blend and log are reset for each case, so each row's effect is seen on its own.
        manager.setCurrentPresetName ("Default");
        parameter (ParamIDs::blend).setValueNotifyingHost (0.6f);
        log.lines.clear();

        EXPECT_EQ (manager.loadPresetFromFile (file), c.loaded);
        EXPECT_EQ (manager.getCurrentPresetName(), c.currentName);
        EXPECT_FLOAT_EQ (parameter (ParamIDs::blend).getValue(), c.loaded ? 0.25f : 0.6f);
        // Each call logs exactly one line, ending with the file's full path.
        EXPECT_EQ (log.lines, juce::StringArray { "[PresetManager] " + juce::String (c.logLine) + file.getFullPathName() });
    }

    // A folder passed in place of a file is refused.
    EXPECT_FALSE (manager.loadPresetFromFile (folder));
}

TEST_F (PresetOperations, deletingTheCurrentPresetFallsBackToDefault)
{
    ASSERT_TRUE (manager.savePreset ("First"));
    ASSERT_TRUE (manager.savePreset ("Second"));
    parameter (ParamIDs::blend).setValueNotifyingHost (0.25f);
    log.lines.clear();

    // Deleting a preset that is not current keeps the current name.
    EXPECT_TRUE (manager.deletePreset ("First"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Second");

    ASSERT_TRUE (manager.savePreset ("second"));
    manager.setCurrentPresetName ("Second");
    // second differs from Second only in case, and deleting it keeps Second current, so the
    // current-name match is case-sensitive.
    EXPECT_TRUE (manager.deletePreset ("second"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Second");

    EXPECT_TRUE (manager.deletePreset ("Second"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    EXPECT_FALSE (userFile ("Second").exists());
    // Deleting the current preset switches the name to Default without loading it, so blend keeps
    // its 0.25.
    EXPECT_EQ (plain (ParamIDs::blend), 0.25f);

    // Deleting a file that is already gone fails.
    EXPECT_FALSE (manager.deletePreset ("Second"));
    // Deletes do not log; after the clear, only the save of second appears.
    EXPECT_EQ (log.lines, juce::StringArray { "[PresetManager] Preset saved: second" });
}

TEST_F (PresetOperations, namesThatLeaveThePresetFoldersAreRefusedTouchingNothing)
{
    // Files a path-escaping name would reach: beside the two folders and in the home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Places decoy files where an escaping name could resolve. A wrong load would then change
    // blend, and a wrong delete would remove a decoy.
    ASSERT_TRUE (presetRoot().getChildFile ("Escape.json").replaceWithText (blendQuarter));
    ASSERT_TRUE (home.getChildFile ("Escape.json").replaceWithText (blendQuarter));
    const auto before = normalisedValues();

    // Covers parent steps, a lone dot or double dot, separators of either kind, an absolute path,
    // tilde forms, and control characters, including DEL and a C1 character.
    const juce::String names[] {
        "../Escape", "../../../../Escape", "..", ".", "User/../../Escape", "sub/name", "back\\slash",
        home.getChildFile ("Escape").getFullPathName(), "~/Escape", "~", "tab\tname", "line\nbreak",
        juce::String::charToString (0x7f), juce::String::charToString (0x85) + "next",
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_FALSE (TolvanePresetManager::isSafePresetName (name));
        EXPECT_FALSE (manager.isFactoryPreset (name));
        EXPECT_FALSE (manager.savePreset (name));
        EXPECT_FALSE (manager.loadPreset (name));
        EXPECT_FALSE (manager.deletePreset (name));
    }

    EXPECT_TRUE (presetRoot().getChildFile ("Escape.json").existsAsFile());
    EXPECT_TRUE (home.getChildFile ("Escape.json").existsAsFile());
    EXPECT_EQ (presetRoot().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2); // Factory and Escape.json
    // None of the refused saves created the User folder.
    EXPECT_FALSE (userFolder().exists());
    EXPECT_EQ (normalisedValues(), before);
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    EXPECT_TRUE (log.lines.isEmpty());
}

TEST_F (PresetOperations, namesWithDotsQuotesAmpersandsAndAccentsStayUsable)
{
    // Dots, quotes, ampersands, angle brackets, accents and tildes inside a name are all accepted,
    // unlike the tilde forms refused above.
    const juce::String names[] { "v1.2 Pad", "...dots", "Quote \"&\" <Amp>", juce::CharPointer_UTF8 ("Ünïcödé Brücke"),
                                 "a~tilde~inside" };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_TRUE (TolvanePresetManager::isSafePresetName (name));
        ASSERT_TRUE (manager.savePreset (name));
        EXPECT_TRUE (userFile (name).existsAsFile());
        EXPECT_TRUE (manager.loadPreset (name));
        EXPECT_EQ (manager.getCurrentPresetName(), name);
        EXPECT_TRUE (manager.getPresetList().contains (name));
        EXPECT_TRUE (manager.deletePreset (name));
    }
}

TEST_F (PresetOperations, namesThatAreNotValidTextAreShownRepairedAndTheirFilesStillLoad)
{
    const juce::String replacement { juce::CharPointer_UTF8 ("\xef\xbf\xbd") };

    // File names from an old archive: Latin-1, and a surrogate as JUCE writes one.
    userFolder().createDirectory();
    // The byte count is passed, so fromUTF8 takes the raw bytes as given.
    const auto latin1 = userFolder().getChildFile (juce::String::fromUTF8 ("Caf\xe9.json", 9));
    const auto surrogate = userFolder().getChildFile (juce::String::fromUTF8 ("Old \xed\xa0\x80.json", 12));

    for (const auto& file : { latin1, surrogate })
        ASSERT_TRUE (file.replaceWithText (blendQuarter));

    // In each name, one replacement character stands for the whole invalid sequence.
    const auto latin1Name = "Caf" + replacement;
    const auto surrogateName = "Old " + replacement;

    // Saves the plugin state and requires that readStateXml accepts it and that its currentPreset
    // attribute equals the current, repaired name. The parse treats the XML as the block minus its
    // first 8 bytes and its last byte.
    const auto statesReadBack = [this]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return PendriftAudioProcessor::readStateXml (block.getData(), (int) block.getSize()) != nullptr
               && juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9))
                          ->getStringAttribute ("currentPreset") == manager.getCurrentPresetName();
    };

    const auto list = manager.getPresetList();
    EXPECT_TRUE (list.contains (latin1Name));
    EXPECT_TRUE (list.contains (surrogateName));

    // Chosen in the list.
    for (const auto& name : { latin1Name, surrogateName })
    {
        SCOPED_TRACE (name.toStdString());
        parameter (ParamIDs::blend).setValueNotifyingHost (0.9f);
        ASSERT_TRUE (manager.loadPreset (name));
        EXPECT_EQ (plain (ParamIDs::blend), 0.25f);
        EXPECT_EQ (manager.getCurrentPresetName(), name);
        // Navigation works from the repaired name and finds its neighbour in the list taken
        // earlier.
        EXPECT_EQ (manager.getNextPresetName(), list[(list.indexOf (name) + 1) % list.size()]);
        EXPECT_TRUE (statesReadBack());
    }

    // Chosen in the open dialog.
    manager.setCurrentPresetName ("Before");
    ASSERT_TRUE (manager.loadPresetFromFile (latin1));
    EXPECT_EQ (manager.getCurrentPresetName(), latin1Name);
    EXPECT_TRUE (statesReadBack());

    // Typed into the page, which escapes a lone surrogate in its message.
    const auto typed = BoundedJson::parse (R"(["A\ud800B"])")[0].toString();
    ASSERT_TRUE (manager.savePreset (typed));
    EXPECT_EQ (manager.getCurrentPresetName(), "A" + replacement + "B");
    EXPECT_TRUE (userFile ("A" + replacement + "B").existsAsFile());
    EXPECT_TRUE (statesReadBack());

    // Deleting by the name shown removes the file it stands for.
    ASSERT_TRUE (manager.loadPreset (latin1Name));
    // Deleting by the repaired name removes the original Latin-1 file, and because that preset was
    // current, the name falls back to Default.
    ASSERT_TRUE (manager.deletePreset (latin1Name));
    EXPECT_FALSE (latin1.existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
}
