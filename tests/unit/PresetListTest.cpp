/*
 * Checks the preset list the manager builds from the factory and User folders, and how next and
 * previous step through it. The list is expected to be sorted, with duplicates merged only when
 * the names match exactly. Navigation wraps around at both ends and never changes the current
 * name.
 */
#include "helpers/PresetFixture.h"

using pendrift::test::PresetFixture;
using pendrift::test::sortedFactoryNames;

using PresetList = PresetFixture;

TEST_F (PresetList, withoutFoldersTheListIsEmptyAndNavigationKeepsTheName)
{
    ASSERT_TRUE (libraryFolder().deleteRecursively());

    EXPECT_TRUE (manager.getPresetList().isEmpty());
    // With an empty list, next and previous both return the current name.
    EXPECT_EQ (manager.getNextPresetName(), "Default");
    EXPECT_EQ (manager.getPreviousPresetName(), "Default");
}

TEST_F (PresetList, navigationStepsThroughTheSortedListAndWraps)
{
    EXPECT_EQ (manager.getPresetList(), sortedFactoryNames);

    struct Step
    {
        const char* current;
        const char* next;
        const char* previous;
    };

    // Steps follow the sorted list and wrap, so the next preset after Thick Vocals is 70s Tape
    // Wobble. A name that is not in the list, including default in lowercase, steps to the first
    // entry in both directions.
    const Step steps[] {
        { "Default", "Hybrid Wobble Unison", "Cassette Lo-Fi" },
        { "Thick Vocals", "70s Tape Wobble", "Supersaw Synth" },
        { "70s Tape Wobble", "Cassette Lo-Fi", "Thick Vocals" },
        { "Elsewhere", "70s Tape Wobble", "70s Tape Wobble" },
        { "default", "70s Tape Wobble", "70s Tape Wobble" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.current);
        manager.setCurrentPresetName (step.current);
        EXPECT_EQ (manager.getNextPresetName(), step.next);
        EXPECT_EQ (manager.getPreviousPresetName(), step.previous);
        // Asking for neighbours must leave the current preset unchanged.
        EXPECT_EQ (manager.getCurrentPresetName(), step.current);
    }

    EXPECT_TRUE (log.lines.isEmpty());
}

TEST_F (PresetList, aSingleCurrentPresetIsItsOwnNeighbour)
{
    // With the factory folder gone, only the saved user preset remains, and it is its own
    // neighbour in both directions.
    ASSERT_TRUE (factoryFolder().deleteRecursively());
    ASSERT_TRUE (manager.savePreset ("Only"));

    EXPECT_EQ (manager.getPresetList(), juce::StringArray { "Only" });
    EXPECT_EQ (manager.getNextPresetName(), "Only");
    EXPECT_EQ (manager.getPreviousPresetName(), "Only");
}

TEST_F (PresetList, userPresetsJoinTheListOnceWithCaseSignificant)
{
    // Sub holds Hidden.json, which must not be listed, because only the top level of User counts.
    ASSERT_TRUE (userFolder().getChildFile ("Sub").createDirectory());

    // notes.txt and Sub/Hidden.json are left out. Default.json duplicates a factory name and is
    // listed once, while default.json stays a separate entry.
    for (const auto* name : { "Default.json", "default.json", "_last.json", "0 first.json", ".json",
                              "notes.txt", "Sub/Hidden.json" })
        ASSERT_TRUE (userFolder().getChildFile (name).replaceWithText ("{}"));

    const auto list = manager.getPresetList();

    // Six factory names plus .json, 0 first, default and _last make ten entries.
    ASSERT_EQ (list.size(), 10) << list.joinIntoString (" | ").toStdString();
    EXPECT_EQ (list[0], ".json");
    EXPECT_EQ (list[1], "0 first");
    EXPECT_EQ (list[2], "70s Tape Wobble");
    // Positions 4 and 5 hold the two names that differ only in case, side by side, in either
    // order.
    EXPECT_EQ (juce::StringArray (list[4], list[5]).joinIntoString ("|").toLowerCase(), "default|default");
    EXPECT_NE (list[4], list[5]);
    EXPECT_EQ (list[9], "_last");
}
