/*
 * Checks what preparing and releasing the processor leaves behind, reading its internals through
 * the probe that the PreparedProcessor fixture holds. One table-driven test ties each sample rate
 * and channel layout to delay-line sizes, smoother ramp lengths and work-buffer shapes. Another
 * runs audio through the processor, calls prepareToPlay again, and expects phases, ramps and lines
 * to be reset and new voice offsets to be drawn. The remaining tests check that two processors
 * draw different offsets, that releasing empties the work buffers until the next preparation, and
 * which input/output layouts are accepted.
 */
#include "helpers/PreparedProcessor.h"

#include <gtest/gtest.h>

using pendrift::test::makeNoise;
using pendrift::test::PreparedProcessor;

namespace
{
    // Takes the smoother by value, so the probe's own smoother is not advanced. Raising the target
    // by one starts a ramp, and the number of getNextValue calls until smoothing stops is the ramp
    // length in samples.
    int rampSteps (PendriftAudioProcessorProbe::Smoother smoother)
    {
        smoother.setTargetValue (smoother.getTargetValue() + 1.0f);

        auto steps = 0;

        while (smoother.isSmoothing())
        {
            smoother.getNextValue();
            ++steps;
        }

        return steps;
    }

    // Holds one expected outcome per rate. The maxima and step counts are sample counts that scale
    // with the rate: 2646 at 44100 Hz is 60 ms, 2205 is 50 ms, and the 11025 Hz row truncates
    // 661.5 to 661.
    struct SizingRow
    {
        double sampleRate;
        int numChannels, blockSize;
        int engineLineMaximum, preDelayMaximum, smootherSteps;
    };
}

TEST (Preparation, sizesLinesRampsAndBuffersForTheRateAndLayout)
{
    // 50 ms at 22050 Hz is 1102.5 samples: the half sample is cut.
    const SizingRow rows[] = {
        { 44100.0, 2, 512, 2646, 2205, 2205 },
        { 48000.0, 2, 256, 2880, 2400, 2400 },
        { 22050.0, 2, 64, 1323, 1102, 1102 },
        { 11025.0, 1, 32, 661, 551, 551 },
    };

    for (const auto& row : rows)
    {
        // Tags any failure with the row's rate, since every row runs the same assertions.
        SCOPED_TRACE (row.sampleRate);
        // Builds a fresh prepared processor for each row, so no state carries over from one rate
        // to the next.
        const PreparedProcessor fixture { row.sampleRate, row.blockSize, row.numChannels };
        const auto& probe = fixture.probe;

        EXPECT_EQ (probe.currentSampleRate(), row.sampleRate);
        EXPECT_EQ (probe.processSpec().numChannels, (juce::uint32) row.numChannels);
        EXPECT_EQ (probe.processSpec().maximumBlockSize, (juce::uint32) row.blockSize);

        EXPECT_EQ (probe.engineLineMaximum(), row.engineLineMaximum);

        // A channel the chain never processes gets no storage.
        for (auto channel = 0; channel < 2; ++channel)
        {
            // Only channels below the row's channel count should have storage. In the mono 11025
            // Hz row, channel 1 is the unused one and expects a zero maximum and empty buffers.
            const auto isUsed = channel < row.numChannels;
            EXPECT_EQ (probe.preDelay (channel).getMaximumDelayInSamples(), isUsed ? row.preDelayMaximum : 0);
            EXPECT_EQ (probe.preDelay (channel).getHistory().getCapacity() > 0, isUsed);
            // The engine input must hold more than the engine line maximum (for example, more than
            // 2646 samples at 44100 Hz) whenever the channel is used.
            EXPECT_EQ (probe.engineInput (channel).getCapacity() > row.engineLineMaximum, isUsed);
            EXPECT_EQ (probe.engineInput (channel).getCapacity() > 0, isUsed);
        }

        // All four smoothers are expected to share one ramp length, and in every row it equals the
        // pre-delay maximum.
        for (const auto* smoother : { &probe.blendSmoothed(), &probe.widthSmoothed(), &probe.delaySmoothed(), &probe.feedbackSmoothed() })
            EXPECT_EQ (rampSteps (*smoother), row.smootherSteps);

        for (const auto* work : { &probe.wobbleBuffer(), &probe.unisonBuffer() })
        {
            EXPECT_EQ (work->getNumChannels(), row.numChannels);
            EXPECT_EQ (work->getNumSamples(), row.blockSize);
            // A magnitude of zero over the whole block shows that the work buffers are cleared,
            // not only sized.
            EXPECT_EQ (work->getMagnitude (0, row.blockSize), 0.0f);
        }
    }
}

TEST (Preparation, restartsPhasesSnapsSmoothersAndDrawsNewVoiceOffsets)
{
    PreparedProcessor fixture;
    const auto& probe = fixture.probe;

    // Leave everything mid-flight: phases moved, the random walk away from 0, ramps running.
    fixture.set (ParamIDs::wobbleShape, 2);
    fixture.set (ParamIDs::blend, 0.8f);
    fixture.set (ParamIDs::delay, 20.0f);
    // Two noise blocks with different seeds fill the lines with signal and move the random walk
    // away from zero.
    for (auto seed = 1; seed <= 2; ++seed)
    {
        auto block = makeNoise (2, 512, seed);
        fixture.process (block);
    }

    // These preconditions confirm that the state really is mid-flight; without them, the reset
    // checks below could pass with nothing to reset.
    ASSERT_GT (PendriftAudioProcessorProbe::heldSignal (probe.preDelay (0)), 0.0f);
    ASSERT_NE (probe.randomWalkValue(), 0.0f);
    ASSERT_TRUE (probe.blendSmoothed().isSmoothing());

    // Copied before re-preparing, so the new draw can be compared with it.
    const auto firstOffsets = probe.voiceRandomOffsets();
    // A second prepareToPlay, with no releaseResources in between, must perform every reset
    // checked below.
    fixture.processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (probe.wobblePhase(), 0.0f);
    EXPECT_EQ (probe.randomWalkValue(), 0.0f);

    for (auto voice = 0; voice < PendriftAudioProcessor::maxVoices; ++voice)
    {
        const auto v = (size_t) voice;
        // Voice phases restart evenly staggered in sevenths: voice 0 at 0, voice 1 at 1/7, voice 3
        // at 3/7.
        EXPECT_EQ (probe.voicePhases()[v], (float) voice / 7.0f);
        // Offsets must fall in the half-open range from -1 up to, but not including, 1.
        EXPECT_GE (probe.voiceRandomOffsets()[v], -1.0f);
        EXPECT_LT (probe.voiceRandomOffsets()[v], 1.0f);
    }

    EXPECT_NE (probe.voiceRandomOffsets(), firstOffsets);

    // Each smoother sits on the target the last block gave it, with no ramp left.
    const std::pair<const PendriftAudioProcessorProbe::Smoother*, float> settled[] = {
        { &probe.blendSmoothed(), 0.8f },
        { &probe.widthSmoothed(), 0.0f },
        { &probe.delaySmoothed(), 20.0f },
        { &probe.feedbackSmoothed(), 0.0f },
    };

    for (const auto& [smoother, target] : settled)
    {
        EXPECT_FALSE (smoother->isSmoothing());
        EXPECT_EQ (smoother->getCurrentValue(), smoother->getTargetValue());
        // Compared within a few ulps, not exactly, against the value each parameter was given
        // before processing.
        EXPECT_FLOAT_EQ (smoother->getCurrentValue(), target);
    }

    // Every line starts silent again.
    EXPECT_EQ (PendriftAudioProcessorProbe::heldSignal (probe.preDelay (0)), 0.0f);
    // Both engine inputs are checked, since the fixture processed two-channel noise.
    EXPECT_EQ (PendriftAudioProcessorProbe::heldSignal (probe.engineInput (0)), 0.0f);
    EXPECT_EQ (PendriftAudioProcessorProbe::heldSignal (probe.engineInput (1)), 0.0f);
}

TEST (Preparation, twoProcessorsDrawDifferentVoiceOffsets)
{
    // Two processors, each prepared by its own fixture, are expected to draw different offset
    // arrays.
    const PreparedProcessor first, second;
    EXPECT_NE (first.probe.voiceRandomOffsets(), second.probe.voiceRandomOffsets());
}

TEST (Preparation, releaseEmptiesTheWorkBuffersUntilTheNextPreparation)
{
    PreparedProcessor fixture { 44100.0, 128 };
    const auto& probe = fixture.probe;

    fixture.processor.releaseResources();
    // A second release, on buffers that are already empty, must leave them empty without failing.
    fixture.processor.releaseResources();

    for (const auto* work : { &probe.wobbleBuffer(), &probe.unisonBuffer() })
    {
        EXPECT_EQ (work->getNumChannels(), 0);
        EXPECT_EQ (work->getNumSamples(), 0);
    }

    // Re-preparing rebuilds both buffers to two channels of 128 samples, although the fixture was
    // given only a rate and a block size.
    fixture.processor.prepareToPlay (44100.0, 128);

    for (const auto* work : { &probe.wobbleBuffer(), &probe.unisonBuffer() })
    {
        EXPECT_EQ (work->getNumChannels(), 2);
        EXPECT_EQ (work->getNumSamples(), 128);
    }
}

TEST (Preparation, refusesLayoutsWithMoreInputThanOutputChannels)
{
    using Set = juce::AudioChannelSet;

    struct Row
    {
        Set input, output;
        bool supported;
    };

    // Any layout whose input has no more channels than a present output is accepted. A disabled
    // output is refused even when the input is also disabled.
    const Row rows[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    // One processor answers every row.
    PendriftAudioProcessor processor;

    for (const auto& row : rows)
    {
        SCOPED_TRACE ((row.input.getDescription() + " to " + row.output.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.input);
        layout.outputBuses.add (row.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), row.supported);
    }
}
