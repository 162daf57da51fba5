/*
 * Checks the constant answers the processor gives the plugin framework, its single stereo bus each
 * way, and its members' values before any preparation, the last read through a probe.
 */
#include "helpers/ProcessorProbe.h"

#include <gtest/gtest.h>

TEST (Processor, answersTheFrameworksFixedQuestionsWithConstants)
{
    PendriftAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Pendrift");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // One program with a name that never changes: hosts list it, and selecting it does nothing.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Pendrift");
    // An index past the single program answers the same name, and neither selecting nor renaming a
    // program changes anything.
    EXPECT_EQ (processor.getProgramName (5), "Pendrift");
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Pendrift");
}

TEST (Processor, declaresOneStereoInputAndOneStereoOutputBus)
{
    PendriftAudioProcessor processor;

    // Asserted so that the getBus calls below never reach a missing bus.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, startsWithTheConstructionValuesOfItsMembers)
{
    PendriftAudioProcessor processor;
    const PendriftAudioProcessorProbe probe { processor };

    // Before prepareToPlay the rate is 48,000 and the work buffers hold no channels and no
    // samples.
    EXPECT_EQ (probe.currentSampleRate(), 48000.0);
    EXPECT_EQ (probe.wobblePhase(), 0.0f);
    EXPECT_EQ (probe.randomWalkValue(), 0.0f);
    EXPECT_EQ (probe.wobbleBuffer().getNumChannels(), 0);
    EXPECT_EQ (probe.unisonBuffer().getNumSamples(), 0);

    // Each of the maxVoices slots starts with phase and random offset at zero.
    for (int j = 0; j < PendriftAudioProcessor::maxVoices; ++j)
    {
        EXPECT_EQ (probe.voicePhases()[(size_t) j], 0.0f);
        EXPECT_EQ (probe.voiceRandomOffsets()[(size_t) j], 0.0f);
    }
}
