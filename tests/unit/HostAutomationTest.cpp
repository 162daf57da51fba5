#include "helpers/PreparedProcessor.h"

#include <gtest/gtest.h>

#include <functional>

using pendrift::test::FixedPlayHead;
using pendrift::test::makeNoise;
using pendrift::test::PreparedProcessor;

// What a host sends between blocks: automation of any parameter at any speed, any block size and
// sample rate, and whatever tempo its play head reports. Parameters are set as a host sets them,
// by normalised value with notification, before the block they act in.
namespace
{
    constexpr float inputPeak = 0.9f;

    /** 1 dB: automation may come this close to the loudest of the settings it moves between. */
    const float oneDecibel = juce::Decibels::decibelsToGain (1.0f);

    /** An ordinary signal: a 440 Hz sine under noise, peaking at 0.9. */
    juce::AudioBuffer<float> ordinaryInput (double sampleRate, double seconds)
    {
        const auto numSamples = (int) (sampleRate * seconds);
        auto signal = makeNoise (2, numSamples, 31, 0.3f);

        for (auto channel = 0; channel < 2; ++channel)
            for (auto k = 0; k < numSamples; ++k)
                signal.getWritePointer (channel)[k] += 0.6f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) k / (float) sampleRate);

        signal.applyGain (inputPeak / signal.getMagnitude (0, numSamples));
        return signal;
    }

    void setNormalised (PendriftAudioProcessor& processor, const char* id, float value)
    {
        processor.apvts.getParameter (id)->setValueNotifyingHost (value);
    }

    /** What the host does before a block: the block's index and its first sample's time. */
    using Automation = std::function<void (PendriftAudioProcessor&, int block, double seconds)>;

    struct Outcome
    {
        float peak;

        /** Blocks of sound in that came out as silence: the chain's last resort against output
            that is not finite, which a peak alone would hide. */
        int silencedBlocks;
    };

    Outcome runAutomated (double sampleRate, int blockSize, const juce::AudioBuffer<float>& input, const Automation& automation)
    {
        PreparedProcessor fixture { sampleRate, blockSize };
        fixture.prepareWithSeed (32);
        auto output = input;

        for (auto start = 0, block = 0; start < input.getNumSamples(); start += blockSize, ++block)
        {
            automation (fixture.processor, block, (double) start / sampleRate);
            const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> chunk (output.getArrayOfWritePointers(), 2, start, length);
            fixture.process (chunk);
        }

        return { output.getMagnitude (0, output.getNumSamples()), pendrift::test::silencedBlocks (output, input, blockSize) };
    }

    Outcome runHeld (double sampleRate, const juce::AudioBuffer<float>& input, const std::vector<std::pair<const char*, float>>& held)
    {
        return runAutomated (sampleRate, 512, input, [&held] (PendriftAudioProcessor& processor, int block, double)
        {
            if (block == 0)
                for (const auto& [id, value] : held)
                    setNormalised (processor, id, value);
        });
    }

    /** A sweep up and down the whole range every 10 ms, as fast as a modulator might drive it:
        the value at a time. */
    float sweepAt (double seconds)
    {
        constexpr double period = 0.01;
        const auto phase = std::fmod (seconds / period, 1.0);
        return (float) (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
    }
}

TEST (HostAutomation, focusCornersAutomatedAtAnySpeedStayWithinTheirHeldPeaks)
{
    enum class Corners { low, high, both };
    enum class Motion { flippedEveryBlock, swept };

    constexpr double seconds = 0.25;
    const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 384000.0 };
    const int blockSizes[] = { 1, 2, 5, 8, 128, 512 };

    for (const auto rate : rates)
    {
        const auto input = ordinaryInput (rate, seconds);

        // The loudest of the four settings with each corner at one of its ends.
        auto heldPeak = 0.0f;

        for (const auto low : { 0.0f, 1.0f })
            for (const auto high : { 0.0f, 1.0f })
                heldPeak = juce::jmax (heldPeak, runHeld (rate, input, { { ParamIDs::focusLow, low }, { ParamIDs::focusHigh, high } }).peak);

        for (const auto blockSize : blockSizes)
            for (const auto corners : { Corners::low, Corners::high, Corners::both })
                for (const auto motion : { Motion::flippedEveryBlock, Motion::swept })
                {
                    const auto outcome = runAutomated (rate, blockSize, input, [corners, motion] (PendriftAudioProcessor& processor, int block, double time)
                    {
                        const auto value = motion == Motion::swept ? sweepAt (time) : (float) (block % 2);

                        if (corners != Corners::high)
                            setNormalised (processor, ParamIDs::focusLow, value);

                        if (corners != Corners::low)
                            setNormalised (processor, ParamIDs::focusHigh, corners == Corners::both ? 1.0f - value : value);
                    });

                    const auto* cornerName = corners == Corners::low ? "low" : corners == Corners::high ? "high" : "both";
                    const auto* motionName = motion == Motion::swept ? "swept" : "flipped";
                    std::printf ("  %6.0f Hz, blocks of %3d, %-4s %-7s peak %.3g, held %.3g (x%.2f)\n", rate, blockSize, cornerName,
                                 motionName, (double) outcome.peak, (double) heldPeak, (double) (outcome.peak / heldPeak));

                    SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize << ", " << cornerName << " " << motionName);
                    EXPECT_LE (outcome.peak, oneDecibel * heldPeak) << "held peak " << heldPeak;
                    EXPECT_EQ (outcome.silencedBlocks, 0);
                }
    }
}

TEST (HostAutomation, aCornerCrossesItsWholeRangeWithinThirtyMillisecondsAndTheLowPassKeepsBelowItsLimit)
{
    // From one end of its range to the other, in blocks of one sample: the corner arrives in time
    // for automation to sound like the move that was drawn, and never passes the low-pass limit on
    // the way. At 8 kHz the low-pass range ends at the limit, 3628 Hz.
    struct Row
    {
        const char* id;
        float from, to;
    };

    const Row rows[] = { { ParamIDs::focusLow, 0.0f, 1.0f }, { ParamIDs::focusLow, 1.0f, 0.0f },
                         { ParamIDs::focusHigh, 0.0f, 1.0f }, { ParamIDs::focusHigh, 1.0f, 0.0f } };

    for (const auto rate : { 8000.0, 44100.0, 48000.0, 384000.0 })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << row.id << " from " << row.from << " to " << row.to << " at " << rate << " Hz");
            PreparedProcessor fixture { rate, 1 };
            setNormalised (fixture.processor, row.id, row.from);
            fixture.settle();

            const auto isHighPass = row.id == ParamIDs::focusLow;
            const auto lowPassLimit = (float) (rate * PendriftAudioProcessor::lowPassCornerLimit);
            const auto plainTarget = fixture.processor.apvts.getParameter (row.id)->getNormalisableRange().convertFrom0to1 (row.to);
            const auto target = isHighPass ? plainTarget : juce::jmin (plainTarget, lowPassLimit);

            setNormalised (fixture.processor, row.id, row.to);
            juce::AudioBuffer<float> silence (2, 1);
            auto samples = 0;
            auto highestLowPass = 0.0f;
            auto corner = 0.0f;

            do
            {
                silence.clear();
                fixture.process (silence);
                ++samples;

                const auto [highPass, lowPass] = fixture.probe.focusCorners();
                corner = isHighPass ? highPass : lowPass;
                highestLowPass = juce::jmax (highestLowPass, lowPass);

                // It glides: the first sample has only taken the first step.
                if (samples == 1)
                {
                    EXPECT_NE (corner, target);
                }
            }
            while (corner != target && samples < (int) rate);

            EXPECT_LE ((double) samples / rate, 0.03);
            EXPECT_LE (highestLowPass, lowPassLimit);
        }
}

TEST (HostAutomation, anyParameterFlippedBetweenItsEndsEveryBlockStaysWithinItsHeldPeaks)
{
    constexpr double seconds = 0.25;

    for (const auto rate : { 22050.0, 48000.0 })
    {
        const auto input = ordinaryInput (rate, seconds);

        for (const auto* id : ParamIDs::all)
        {
            const auto heldPeak = juce::jmax (runHeld (rate, input, { { id, 0.0f } }).peak, runHeld (rate, input, { { id, 1.0f } }).peak);

            for (const auto blockSize : { 5, 512 })
            {
                SCOPED_TRACE (testing::Message() << id << " at " << rate << " Hz, blocks of " << blockSize);
                const auto outcome = runAutomated (rate, blockSize, input, [id] (PendriftAudioProcessor& processor, int block, double)
                {
                    setNormalised (processor, id, (float) (block % 2));
                });

                EXPECT_LE (outcome.peak, oneDecibel * heldPeak) << "held peak " << heldPeak;
                EXPECT_EQ (outcome.silencedBlocks, 0);
            }
        }
    }
}

TEST (HostAutomation, everyParameterRandomEveryBlockStaysWithinAFewTimesTheInput)
{
    // Some headroom over the loudest settings held still, far below anything that blasts.
    constexpr float loudestAllowed = 4.0f;
    constexpr double seconds = 0.5;

    const std::pair<double, int> rows[] = { { 8000.0, 128 }, { 22050.0, 128 }, { 22050.0, 7 }, { 384000.0, 128 }, { 384000.0, 512 } };

    for (const auto& [rate, blockSize] : rows)
    {
        juce::Random random (33);
        const auto outcome = runAutomated (rate, blockSize, ordinaryInput (rate, seconds), [&random] (PendriftAudioProcessor& processor, int, double)
        {
            for (const auto* id : ParamIDs::all)
                setNormalised (processor, id, random.nextFloat());
        });

        std::printf ("  %6.0f Hz, blocks of %3d: peak %.3g\n", rate, blockSize, (double) outcome.peak);
        EXPECT_LE (outcome.peak, loudestAllowed) << rate << " Hz, blocks of " << blockSize;
        EXPECT_EQ (outcome.silencedBlocks, 0) << rate << " Hz, blocks of " << blockSize;
    }
}

TEST (HostAutomation, aTempoThatIsNoPositiveNumberCountsAsNoneAndOthersAreHeldWithinBounds)
{
    // One block with the row's tempo among blocks at 120 BPM, beside a twin given, for that block,
    // no tempo or the bound the tempo is held at. The two must agree on every sample, that block
    // and every one after it, with the wobble's phase inside its cycle throughout.
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const std::optional<double> noTempo;

    const std::pair<double, std::optional<double>> rows[] = { { nan, noTempo }, { infinity, noTempo }, { -infinity, noTempo },
                                                              { 0.0, noTempo }, { -90.0, noTempo },   { 1.0e-300, 1.0 },
                                                              { 1.0e6, 1000.0 }, { 1.0e300, 1000.0 } };

    constexpr int blockSize = 256, oddBlock = 3;

    for (const auto rate : { 8000.0, 48000.0, 384000.0 })
    {
        // Long enough for the odd block to come out of the wobble's 50 ms delay.
        const auto numBlocks = juce::jmax (24, (int) (rate * 0.12) / blockSize);
        const auto input = ordinaryInput (rate, (double) (blockSize * numBlocks) / rate);

        for (const auto& [tempo, twinTempo] : rows)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, tempo " << tempo);
            FixedPlayHead playHead { 120.0 }, twinPlayHead { 120.0 };
            PreparedProcessor fixture { rate, blockSize }, twin { rate, blockSize };
            auto output = input, twinOutput = input;

            for (auto* chain : { &fixture, &twin })
            {
                chain->processor.setPlayHead (chain == &fixture ? &playHead : &twinPlayHead);
                chain->set (ParamIDs::wobbleSync, 1.0f);
                chain->set (ParamIDs::wobbleDepth, 100.0f);
                chain->set (ParamIDs::wobbleRate, 3.0f);
                chain->prepareWithSeed (34);
            }

            auto blocksOutOfCycle = 0;

            for (auto block = 0; block < numBlocks; ++block)
            {
                playHead.bpm = block == oddBlock ? std::optional (tempo) : 120.0;
                twinPlayHead.bpm = block == oddBlock ? twinTempo : 120.0;

                juce::AudioBuffer<float> chunk (output.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                juce::AudioBuffer<float> twinChunk (twinOutput.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                fixture.process (chunk);
                twin.process (twinChunk);

                const auto phase = fixture.probe.wobblePhase();
                blocksOutOfCycle += phase >= 0.0f && phase < 1.0f ? 0 : 1;
            }

            EXPECT_EQ (blocksOutOfCycle, 0) << "phase " << fixture.probe.wobblePhase() << " at the end";
            EXPECT_EQ (pendrift::test::largestDifference (output, twinOutput), 0.0f);
        }
    }
}
