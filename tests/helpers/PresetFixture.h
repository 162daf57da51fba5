/*
 * A test base that deletes the Library folder under the user's home directory, builds a processor,
 * and gives helpers for reaching preset files and parameter values. Members are constructed in
 * declaration order, and that order is what the fixture relies on. The folder is removed first,
 * then the processor is built, then the manager reference is bound to the processor's preset
 * manager. The log capture comes last. Folder paths come from the manager, so they follow wherever
 * it keeps presets.
 */
#pragma once

#include "helpers/JucePrinters.h"
#include "helpers/LogCapture.h"
#include "processor/PendriftAudioProcessor.h"

#include <gtest/gtest.h>

namespace pendrift::test
{
    /** The factory presets' names as the preset list gives them. */
    inline const juce::StringArray sortedFactoryNames { "70s Tape Wobble", "Cassette Lo-Fi", "Default",
                                                        "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals" };

    /** Starts from a home folder without presets, then constructs a processor, which writes the
        factory files. The log capture starts after construction. */
    class PresetFixture : public ::testing::Test
    {
    protected:
        static juce::File libraryFolder()
        {
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library");
        }

        /* It exists only as a member, so that its constructor runs before the processor's and the
           processor starts with no Library folder. */
        struct FreshLibrary
        {
            FreshLibrary() { libraryFolder().deleteRecursively(); }
        };

        juce::File presetRoot() const { return manager.getPresetsDirectory(); }
        juce::File factoryFolder() const { return presetRoot().getChildFile ("Factory"); }
        juce::File userFolder() const { return presetRoot().getChildFile ("User"); }
        juce::File factoryFile (const juce::String& name) const { return factoryFolder().getChildFile (name + ".json"); }
        juce::File userFile (const juce::String& name) const { return userFolder().getChildFile (name + ".json"); }

        /* The id is checked only by jassert, which is active in debug builds. */
        juce::RangedAudioParameter& parameter (const juce::String& id) const
        {
            auto* p = processor.apvts.getParameter (id);
            jassert (p != nullptr);
            return *p;
        }

        /* This is the raw value from the tree's atomic, in the parameter's own range, unlike the 0
           to 1 values that normalisedValues gives. */
        float plain (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

        /** Every parameter's normalised value, in layout order. */
        std::vector<float> normalisedValues() const
        {
            std::vector<float> values;

            for (auto* p : processor.getParameters())
                values.push_back (p->getValue());

            return values;
        }

        /* Keep this above the processor: moving it down would delete the folder after the
           processor has written into it. */
        FreshLibrary freshLibrary;
        PendriftAudioProcessor processor;
        TolvanePresetManager& manager { processor.presetManager };
        LogCapture log;
    };
}
