#include "helpers/PreparedProcessor.h"

#include <gtest/gtest.h>

using pendrift::test::FixedPlayHead;
using pendrift::test::makeNoise;
using pendrift::test::silencedBlocks;
using pendrift::test::PreparedProcessor;
using Probe = PendriftAudioProcessorProbe;

namespace
{
    /** The input stage's output with the default corners and no pre-delay, designed the ordinary
        way, with a new coefficient set per filter. */
    juce::AudioBuffer<float> focusFiltered (const juce::AudioBuffer<float>& input, double sampleRate)
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        auto output = input;

        for (auto channel = 0; channel < juce::jmin (2, input.getNumChannels()); ++channel)
        {
            juce::dsp::IIR::Filter<float> highPass (Coefficients::makeHighPass (sampleRate, 20.0f));
            juce::dsp::IIR::Filter<float> lowPass (Coefficients::makeLowPass (sampleRate, 20000.0f));
            auto* samples = output.getWritePointer (channel);

            for (auto k = 0; k < output.getNumSamples(); ++k)
                samples[k] = lowPass.processSample (highPass.processSample (samples[k]));
        }

        return output;
    }

    /** The largest difference between actual[k] and expected (reference[k - delay]), taking the
        reference as silent before its start. */
    template <typename Expected>
    float largestDeviation (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& reference, int delay, Expected expected)
    {
        auto largest = 0.0f;

        for (auto channel = 0; channel < actual.getNumChannels(); ++channel)
            for (auto k = 0; k < actual.getNumSamples(); ++k)
            {
                const auto source = k >= delay ? reference.getSample (channel, k - delay) : 0.0f;
                largest = juce::jmax (largest, std::abs (actual.getSample (channel, k) - expected (source)));
            }

        return largest;
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (auto k = 0; k < buffer.getNumSamples(); ++k)
                if (! std::isfinite (buffer.getSample (channel, k)))
                    return false;

        return true;
    }

    /** Whether the pre-delay ran in the last block of this length. Left out, it hands on the very
        samples it writes into its lines; running, it hands on what it reads from them. */
    bool preDelayRanInLastBlock (const Probe& probe, int channel, int blockSize)
    {
        for (auto age = 1; age <= blockSize; ++age)
            if (probe.preDelay (channel).getHistory().sampleBefore (age) != probe.engineInput (channel).sampleBefore (age))
                return true;

        return false;
    }

    /** Mix 0 with mono safe off and width at 100, settled: the output is the dry input as far as
        width and mono safe let it through. */
    void settleOnDryOnly (PreparedProcessor& fixture, float width = 100.0f)
    {
        fixture.set (ParamIDs::mix, 0.0f);
        fixture.set (ParamIDs::monoSafe, 0.0f);
        fixture.set (ParamIDs::width, width);
        fixture.settle();
    }
}

TEST (SignalChain, zeroSampleBlockChangesNothingAndTheNextBlockTakesTheChanges)
{
    PreparedProcessor fixture;
    const auto& probe = fixture.probe;
    fixture.set (ParamIDs::wobbleShape, 2);
    auto noise = makeNoise (2, 512, 3);
    fixture.process (noise);

    const auto state = [&probe]
    {
        return std::make_tuple (probe.wobblePhase(), probe.randomWalkValue(), probe.voicePhases(), probe.randomSeed(),
                                probe.blendSmoothed().getCurrentValue(), probe.blendSmoothed().getTargetValue(),
                                probe.widthSmoothed().getTargetValue(), probe.delaySmoothed().getTargetValue(),
                                Probe::heldSignal (probe.engineInput (0)), Probe::heldSignal (probe.engineInput (1)),
                                Probe::heldSignal (probe.preDelay (0)), probe.wobbleBuffer().getSample (1, 100));
    };

    const auto before = state();
    fixture.set (ParamIDs::blend, 1.0f);
    fixture.set (ParamIDs::monoSafe, 0.0f);
    fixture.set (ParamIDs::delay, 30.0f);
    juce::AudioBuffer<float> empty (2, 0);
    fixture.process (empty);
    EXPECT_EQ (state(), before);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    fixture.process (one);
    EXPECT_EQ (probe.blendSmoothed().getTargetValue(), 1.0f);
    EXPECT_EQ (probe.widthSmoothed().getTargetValue(), 100.0f);
    EXPECT_EQ (probe.delaySmoothed().getTargetValue(), 30.0f);
}

TEST (SignalChain, depthZeroMakesTheWobbleAPlainFiftyMillisecondDelay)
{
    struct Row
    {
        double sampleRate;
        int shape, era, centreDelay;
    };

    const Row rows[] = { { 44100.0, 0, 0, 2205 }, { 48000.0, 1, 1, 2400 }, { 96000.0, 2, 2, 4800 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.sampleRate);
        PreparedProcessor fixture { row.sampleRate, 256 };
        fixture.set (ParamIDs::wobbleDepth, 0.0f);
        fixture.set (ParamIDs::wobbleShape, (float) row.shape);
        fixture.set (ParamIDs::wobbleEra, (float) row.era);

        const auto input = makeNoise (2, row.centreDelay + 1000, 4);
        const auto result = fixture.run (input, 256);

        EXPECT_LT (largestDeviation (result.wobble, focusFiltered (input, row.sampleRate), row.centreDelay,
                                     [] (float x) { return x; }),
                   1.0e-6f);
    }
}

TEST (SignalChain, withoutDetuneEveryVoiceIsTheSameFiftyMillisecondDelayPannedAtConstantPower)
{
    const auto input = makeNoise (2, 3000, 5);
    const auto reference = focusFiltered (input, 48000.0);

    // Each channel carries tanh (x × the sum of that channel's pan gains ÷ N), x 50 ms late.
    // Without spread every gain is cos (π/4); spread 100 puts the outer voices hard left and right.
    struct Row
    {
        int voicesIndex;
        float spread, scale;
    };

    std::vector<Row> rows;

    for (auto voices = 0; voices < 5; ++voices)
        rows.push_back ({ voices, 0.0f, 0.70710677f });

    rows.push_back ({ 0, 100.0f, 0.5f });                          // (1 + 0) ÷ 2
    rows.push_back ({ 1, 100.0f, (1.0f + 0.70710677f) / 3.0f });  // (1 + cos π/4 + 0) ÷ 3
    rows.push_back ({ 0, 50.0f, (0.92387953f + 0.38268343f) / 2.0f }); // cos π/8 + cos 3π/8

    for (const auto& row : rows)
        for (auto distribution = 0; distribution < 3; ++distribution)
        {
            SCOPED_TRACE (testing::Message() << "voices index " << row.voicesIndex << ", spread " << row.spread << ", distribution " << distribution);
            PreparedProcessor fixture;
            fixture.set (ParamIDs::unisonDetune, 0.0f);
            fixture.set (ParamIDs::unisonSpread, row.spread);
            fixture.set (ParamIDs::unisonVoices, (float) row.voicesIndex);
            fixture.set (ParamIDs::unisonDist, (float) distribution);

            const auto result = fixture.run (input, 512);

            EXPECT_LT (largestDeviation (result.unison, reference, 2400, [&row] (float x) { return std::tanh (row.scale * x); }),
                       1.0e-6f);
        }
}

TEST (SignalChain, unisonVoiceRatesFollowTheDistributionAndIdleVoicesKeepTheirPhases)
{
    struct Row
    {
        int voicesIndex, distribution;
        std::vector<float> rates; // Hz, voice by voice; voices beyond the list stay idle
    };

    const Row rows[] = {
        { 4, 0, { 0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.65f } },
        { 4, 1, { 0.25f, 0.38888889f, 0.47222222f, 0.5f, 0.52777778f, 0.61111111f, 0.75f } },
        { 0, 0, { 0.35f, 0.65f } },
        { 0, 1, { 0.25f, 0.75f } },
        { 2, 2, {} }, // four voices at rates drawn from the offsets, below
    };

    constexpr auto numSamples = 2400;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "voices index " << row.voicesIndex << ", distribution " << row.distribution);
        PreparedProcessor fixture { 48000.0, numSamples };
        fixture.set (ParamIDs::unisonVoices, (float) row.voicesIndex);
        fixture.set (ParamIDs::unisonDist, (float) row.distribution);

        auto rates = row.rates;

        if (row.distribution == 2)
            for (auto voice = 0; voice < 4; ++voice)
                rates.push_back (0.5f + 0.2f * fixture.probe.voiceRandomOffsets()[(size_t) voice]);

        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        fixture.process (silence);

        // The phases accumulate in single precision, which drifts by up to about 1e-4 over the
        // block; neighbouring distributions differ by ten times that.
        for (auto voice = 0; voice < PendriftAudioProcessor::maxVoices; ++voice)
        {
            const auto v = (size_t) voice;
            const auto start = (float) voice / 7.0f;
            const auto expected = v < rates.size() ? std::fmod (start + rates[v] * numSamples / 48000.0f, 1.0f) : start;
            EXPECT_NEAR (fixture.probe.voicePhases()[v], expected, 2.0e-4f) << "voice " << voice;
        }
    }
}

TEST (SignalChain, wobbleSwingFollowsDepthAndEra)
{
    // The delay swings by M = (2^(cents/1200) - 1) × 2400 samples around 2400 at 48 kHz; the
    // comparison with the plain chain shows each shape reaching both ends of the swing.
    struct Row
    {
        int era;
        float depth, swing;
    };

    const Row rows[] = {
        { 0, 100.0f, 172.26f }, // 120 cents: 46.41 to 53.59 ms
        { 1, 100.0f, 142.71f },
        { 2, 100.0f, 113.51f },
        { 1, 50.0f, 70.33f },
        { 1, 0.0f, 0.0f },
    };

    const PreparedProcessor settings { 48000.0, 1 };

    for (const auto& row : rows)
        EXPECT_NEAR (settings.probe.wobbleSwingFor (row.depth, row.era), row.swing, 0.01f) << "era " << row.era << ", depth " << row.depth;

    // The random walk creeps towards fresh targets, so it uses only a small part of the swing.
    PreparedProcessor fixture { 48000.0, 4800 };
    fixture.set (ParamIDs::wobbleShape, 2);
    fixture.set (ParamIDs::wobbleDepth, 100.0f);
    auto silence = juce::AudioBuffer<float> (2, 4800);
    silence.clear();
    fixture.process (silence);
    EXPECT_NE (fixture.probe.randomWalkValue(), 0.0f);
    EXPECT_LT (std::abs (fixture.probe.randomWalkValue()), 0.25f);
}

TEST (SignalChain, defaultSettingsGiveMonoOutput)
{
    PreparedProcessor fixture;
    const auto result = fixture.run (makeNoise (2, 9000, 6), 512);

    EXPECT_GT (result.output.getMagnitude (0, 0, 9000), 0.1f);

    for (auto k = 0; k < 9000; ++k)
        ASSERT_EQ (result.output.getSample (0, k), result.output.getSample (1, k)) << "at sample " << k;
}

TEST (SignalChain, syncPicksTheNearestTempoMultiple)
{
    struct Row
    {
        bool sync;
        std::optional<std::optional<double>> playHeadTempo; // no play head, one without tempo, or one with
        float rate, expected;
    };

    const auto triplet = [] (double bpm) { return (float) (bpm / 60.0 / (double) 0.333f); };
    const std::optional<double> noTempo;

    const Row rows[] = {
        { true, {}, 2.0f, 2.0f },
        { true, {}, 3.0f, 4.0f }, // 1 Hz from both 4 and 2: the faster wins
        { true, {}, 5.0f, 4.0f },
        { true, {}, 7.0f, triplet (120.0) },
        { true, {}, 10.0f, 8.0f },
        { true, {}, 0.1f, 0.5f },
        { true, noTempo, 3.0f, 4.0f },
        { true, 90.0, 5.0f, triplet (90.0) },
        { true, 90.0, 1.0f, 0.75f },
        { false, 90.0, 3.0f, 3.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "rate " << row.rate << ", play head " << row.playHeadTempo.has_value()
                                         << ", tempo " << (row.playHeadTempo ? row.playHeadTempo->value_or (0.0) : 0.0));
        PendriftAudioProcessor processor;
        std::optional<FixedPlayHead> playHead;

        if (row.playHeadTempo)
        {
            playHead.emplace (*row.playHeadTempo);
            processor.setPlayHead (&*playHead);
        }

        EXPECT_FLOAT_EQ (Probe { processor }.wobbleRateFor (row.rate, row.sync), row.expected);
    }
}

TEST (SignalChain, theChosenRateDrivesTheWobblePhase)
{
    constexpr auto blockSize = 4800;
    PreparedProcessor fixture { 48000.0, blockSize };
    fixture.set (ParamIDs::wobbleSync, 1.0f);
    fixture.set (ParamIDs::wobbleRate, 7.0f);

    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    fixture.process (silence);

    // 4800 steps of 6.006 / 48000 against 0.7 for the unsynchronised rate.
    EXPECT_NEAR (fixture.probe.wobblePhase(), 0.6006f, 1.0e-4f);
}

TEST (SignalChain, preDelayRunsOnlyOnceItsSmoothedValuesPassTheGate)
{
    // Blocks of 480 samples are a fifth of the 2400-step ramp at 48 kHz. The gate compares the
    // smoothed values at the start of each block: a change never acts in the block it arrives in.
    struct Row
    {
        float delay, feedback;
        int firstActiveBlock; // 0 for never
    };

    const Row rows[] = {
        { 10.0f, 0.0f, 2 },  // 2 ms after one block
        { 0.2f, 0.0f, 4 },   // 0.04, 0.08, then 0.12 ms
        { 0.1f, 0.0f, 0 },   // not above 0.1 ms
        { 0.0f, 2.0f, 4 },   // 0.4, 0.8, then 1.2 %
        { 0.0f, 1.0f, 0 },   // not above 1 %
        { 0.0f, 80.0f, 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.delay << " ms, " << row.feedback << " %");
        PreparedProcessor fixture { 48000.0, 480 };
        fixture.set (ParamIDs::delay, row.delay);
        fixture.set (ParamIDs::feedback, row.feedback);

        auto firstActive = 0;

        for (auto block = 1; block <= 8 && firstActive == 0; ++block)
        {
            auto noise = makeNoise (2, 480, block);
            fixture.process (noise);

            if (preDelayRanInLastBlock (fixture.probe, 0, 480))
                firstActive = block;
        }

        EXPECT_EQ (firstActive, row.firstActiveBlock);
        EXPECT_EQ (preDelayRanInLastBlock (fixture.probe, 1, 480), row.firstActiveBlock != 0);
    }
}

TEST (SignalChain, preDelayOfZeroWithFeedbackRepeatsAtTheLineLength)
{
    // Read before write: with no delay the line answers with what it was given one full line
    // earlier, so an impulse comes back at that period, scaled by the feedback each time.
    PreparedProcessor fixture { 48000.0, 9000 };
    fixture.set (ParamIDs::feedback, 50.0f);
    fixture.set (ParamIDs::wobbleDepth, 0.0f);
    fixture.settle();

    // Two samples longer than the longest delay, 2402 at 48 kHz.
    const auto lineLength = fixture.probe.preDelay (0).getMaximumDelayInSamples() + 2;
    ASSERT_EQ (lineLength, 2402);
    juce::AudioBuffer<float> impulse (2, 9000);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    const auto result = fixture.run (impulse, 9000);

    // Seen through the wobble's 2400 samples; the focus filters leave a small tail behind each
    // echo, well below the echo itself.
    const auto onset = [&] (int start)
    {
        for (auto k = start; k < 9000; ++k)
            if (std::abs (result.wobble.getSample (0, k)) > 0.1f)
                return k;

        return -1;
    };

    const auto first = onset (0);
    EXPECT_EQ (first, lineLength + 2400);
    EXPECT_EQ (onset (first + 100), 2 * lineLength + 2400);
}

TEST (SignalChain, aPreDelayLeftOutKeepsTakingItsInputSoNothingOldComesBack)
{
    constexpr int blockSize = 512;
    PreparedProcessor fixture { 48000.0, blockSize };
    const auto& probe = fixture.probe;
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();

    const auto switchPreDelay = [&fixture] (bool on)
    {
        fixture.set (ParamIDs::delay, on ? 20.0f : 0.0f);
        fixture.set (ParamIDs::feedback, on ? 50.0f : 0.0f);
    };

    // Switched off over noise: the 50 ms ramps end within the fifth block, the rest is left out.
    switchPreDelay (true);
    fixture.run (makeNoise (2, 24000, 18), blockSize);
    switchPreDelay (false);
    fixture.run (makeNoise (2, 9 * blockSize, 19), blockSize);

    // Left out, the stage writes into its lines the very samples it passes on to the engines.
    EXPECT_FALSE (preDelayRanInLastBlock (probe, 0, blockSize));
    EXPECT_FALSE (preDelayRanInLastBlock (probe, 1, blockSize));

    // Two seconds of silence, then on again over silence: the lines have only silence to give.
    // (The focus filters' last decay, near the smallest normal float, is all that may remain.)
    fixture.run (silence, blockSize);
    switchPreDelay (true);
    const auto restarted = fixture.run (silence, blockSize);

    EXPECT_LT (restarted.output.getMagnitude (0, silence.getNumSamples()), 1.0e-30f);
}

TEST (SignalChain, anInputSampleBeyondAnyRealSignalCountsAsSilence)
{
    // Each row spoils part of one block. A sample past the bound must give the very run with zeros
    // in its place; one at the bound passes, and the chain must carry it without overflowing.
    constexpr int blockSize = 512, numBlocks = 24, spoiltBlock = 3;
    const auto clean = makeNoise (2, blockSize * numBlocks, 20);

    const auto runThrough = [] (const juce::AudioBuffer<float>& input, bool preDelayRunning)
    {
        PreparedProcessor fixture { 48000.0, blockSize };

        if (preDelayRunning)
        {
            fixture.set (ParamIDs::delay, 20.0f);
            fixture.set (ParamIDs::feedback, 60.0f);
        }

        fixture.prepareWithSeed (21);
        fixture.settle();
        return fixture.run (input, blockSize).output;
    };

    constexpr auto bound = PendriftAudioProcessor::largestInputMagnitude;
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr auto largest = std::numeric_limits<float>::max();

    struct Row
    {
        float sample;
        bool countsAsSilence;
    };

    const Row rows[] = { { std::numeric_limits<float>::quiet_NaN(), true }, { infinity, true }, { -infinity, true },
                         { largest, true }, { -largest, true }, { 3.0e38f, true },
                         { std::nextafter (bound, infinity), true }, { bound, false }, { -bound, false } };

    for (const auto& row : rows)
        for (const auto wholeBlock : { false, true })
            for (const auto channel : { 0, 1 })
                for (const auto preDelayRunning : { true, false })
                {
                    SCOPED_TRACE (testing::Message() << row.sample << (wholeBlock ? " over a block" : " once") << " in channel "
                                                     << channel << (preDelayRunning ? ", pre-delay running" : ", pre-delay left out"));
                    auto spoilt = clean, zeroed = clean;
                    const auto first = spoiltBlock * blockSize + (wholeBlock ? 0 : 100);

                    for (auto k = first; k < first + (wholeBlock ? blockSize : 1); ++k)
                    {
                        spoilt.setSample (channel, k, row.sample);
                        zeroed.setSample (channel, k, 0.0f);
                    }

                    const auto fromSpoilt = runThrough (spoilt, preDelayRunning);
                    const auto fromZeroed = runThrough (zeroed, preDelayRunning);

                    // The output check would hide an overflow as a silenced block.
                    EXPECT_EQ (silencedBlocks (fromSpoilt, clean, blockSize), 0) << "of " << numBlocks << " blocks";

                    // Not a finite number anywhere counts as an infinite difference.
                    const auto difference = pendrift::test::largestDifference (fromSpoilt, fromZeroed);

                    if (row.countsAsSilence)
                        EXPECT_EQ (difference, 0.0f);
                    else
                        EXPECT_GT (difference, 1.0f) << "the sample did not pass";
                }
}

TEST (SignalChain, dryPathSkipsFiltersAndPreDelayAndWidthIsLeftAloneWithinOneOfNeutral)
{
    struct Row
    {
        float width;
        bool passesUnchanged;
    };

    const Row rows[] = { { 100.0f, true }, { 100.9f, true }, { 101.0f, true }, { 99.0f, true },
                         { 101.1f, false }, { 98.9f, false }, { 150.0f, false }, { 0.0f, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.width);
        PreparedProcessor fixture;
        fixture.set (ParamIDs::focusLow, 500.0f);
        fixture.set (ParamIDs::focusHigh, 1000.0f);
        fixture.set (ParamIDs::delay, 20.0f);
        fixture.set (ParamIDs::feedback, 60.0f);
        settleOnDryOnly (fixture, row.width);

        const auto input = makeNoise (2, 512, 7);
        auto block = input;
        fixture.process (block);

        auto largest = 0.0f;

        for (auto channel = 0; channel < 2; ++channel)
            for (auto k = 0; k < 512; ++k)
                largest = juce::jmax (largest, std::abs (block.getSample (channel, k) - input.getSample (channel, k)));

        if (row.passesUnchanged)
        {
            EXPECT_EQ (largest, 0.0f);
        }
        else
        {
            EXPECT_GT (largest, 1.0e-3f);
        }
    }
}

TEST (SignalChain, aWidthChangeActsFromTheBlockAfterItArrives)
{
    PreparedProcessor fixture { 48000.0, 480 };
    settleOnDryOnly (fixture);
    fixture.set (ParamIDs::width, 150.0f);

    const auto input = makeNoise (2, 480, 8);
    auto arrival = input;
    fixture.process (arrival);

    for (auto channel = 0; channel < 2; ++channel)
        for (auto k = 0; k < 480; ++k)
            ASSERT_EQ (arrival.getSample (channel, k), input.getSample (channel, k));

    EXPECT_FLOAT_EQ (fixture.probe.widthSmoothed().getCurrentValue(), 110.0f);

    // The next block widens from its first frame on, one ramp step past 110 %.
    auto next = input;
    fixture.process (next);
    const auto side = input.getSample (0, 0) - input.getSample (1, 0);
    const auto widenedSide = next.getSample (0, 0) - next.getSample (1, 0);
    EXPECT_NEAR (widenedSide / side, (110.0f + 50.0f / 2400.0f) / 100.0f, 1.0e-4f);
}

TEST (SignalChain, monoSafeLimitsSideThatOutweighsTheMid)
{
    // Mono safe switched on while the smoothed width still stands at 100: the width matrix is
    // skipped for that block and the limiter sees the frames as they are.
    struct Row
    {
        float left, right;
        float expectedSideToMid; // 0 where the frame must pass unchanged
    };

    const Row rows[] = {
        { 0.5f, 0.1f, 0.0f },     // ratio 2/3
        { 0.4f, -0.2f, 2.0690f }, // ratio 3
        { 0.55f, -0.45f, 2.8169f }, // ratio 10
        { 0.3f, -0.3f, 0.0f },    // no mid at all
        { 5.0e-7f, -9.0e-7f, 0.0f }, // below the silence threshold
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.left << ", " << row.right);
        PreparedProcessor fixture { 48000.0, 64 };
        settleOnDryOnly (fixture);
        fixture.set (ParamIDs::monoSafe, 1.0f);

        juce::AudioBuffer<float> frames (2, 64);
        juce::FloatVectorOperations::fill (frames.getWritePointer (0), row.left, 64);
        juce::FloatVectorOperations::fill (frames.getWritePointer (1), row.right, 64);
        fixture.process (frames);

        const auto left = frames.getSample (0, 0), right = frames.getSample (1, 0);

        if (row.expectedSideToMid == 0.0f)
        {
            EXPECT_NEAR (left, row.left, 1.0e-6f);
            EXPECT_NEAR (right, row.right, 1.0e-6f);
        }
        else
        {
            EXPECT_NEAR ((left - right) / (left + right), row.expectedSideToMid, 1.0e-4f);
        }
    }
}

TEST (SignalChain, blendPicksTheEngineAndFullMixLeavesOnlyTheWetSignal)
{
    for (const auto blend : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (blend);
        PreparedProcessor fixture;
        fixture.set (ParamIDs::blend, blend);
        fixture.set (ParamIDs::mix, 100.0f);
        fixture.set (ParamIDs::monoSafe, 0.0f);
        fixture.settle();

        // Long enough for the engines' 50 ms to pass.
        const auto result = fixture.run (makeNoise (2, 3072, 9), 512);
        const auto& engine = blend == 0.0f ? result.wobble : result.unison;

        EXPECT_GT (engine.getMagnitude (2400, 672), 0.01f);

        for (auto channel = 0; channel < 2; ++channel)
            for (auto k = 0; k < 3072; ++k)
                ASSERT_EQ (result.output.getSample (channel, k), engine.getSample (channel, k));
    }
}

TEST (SignalChain, aMonoBlockRunsOnlyTheChannelZeroMembers)
{
    PreparedProcessor fixture { 48000.0, 512, 1 };
    const auto& probe = fixture.probe;
    fixture.set (ParamIDs::unisonVoices, 4);
    fixture.set (ParamIDs::delay, 10.0f);
    fixture.set (ParamIDs::feedback, 30.0f);
    fixture.set (ParamIDs::monoSafe, 0.0f);
    fixture.set (ParamIDs::width, 150.0f);

    const auto result = fixture.run (makeNoise (1, 4096, 10), 512);

    EXPECT_TRUE (allFinite (result.output));
    EXPECT_GT (result.output.getMagnitude (0, 0, 4096), 0.0f);
    EXPECT_GT (probe.widthSmoothed().getCurrentValue(), 0.0f);

    EXPECT_GT (Probe::heldSignal (probe.preDelay (0)), 0.0f);
    EXPECT_GT (Probe::heldSignal (probe.engineInput (0)), 0.0f);
    EXPECT_EQ (probe.preDelay (1).getHistory().getCapacity(), 0);
    EXPECT_EQ (probe.engineInput (1).getCapacity(), 0);

    EXPECT_NE (Probe::ringing (probe.focusHighPass (0)), 0.0f);
    EXPECT_NE (Probe::ringing (probe.focusLowPass (0)), 0.0f);
    EXPECT_EQ (Probe::ringing (probe.focusHighPass (1)), 0.0f);
    EXPECT_EQ (Probe::ringing (probe.focusLowPass (1)), 0.0f);
}

TEST (SignalChain, channelsBeyondTheSecondCarryOnlyTheBlendedUnprocessedInput)
{
    // From the third channel on nothing filters, delays or widens; the wobble side of the blend
    // is the input itself and the unison side is silent.
    PreparedProcessor fixture { 48000.0, 512, 3 };
    ASSERT_EQ (fixture.processor.getTotalNumOutputChannels(), 3);
    fixture.set (ParamIDs::blend, 0.25f);
    fixture.set (ParamIDs::mix, 100.0f);
    fixture.settle();

    const auto input = makeNoise (3, 512, 16);
    auto block = input;
    fixture.process (block);

    EXPECT_EQ (fixture.probe.unisonBuffer().getMagnitude (2, 0, 512), 0.0f);

    for (auto k = 0; k < 512; ++k)
        ASSERT_FLOAT_EQ (block.getSample (2, k), 0.75f * input.getSample (2, k));
}

TEST (SignalChain, lowPassStaysValidBelowFortyKilohertzAndUntouchedAbove)
{
    // At 22050 Hz the 20 kHz corner lies beyond half the sample rate; the filter must still pass
    // low frequencies at unity and stay stable. At 44.1 kHz the design is used as it is.
    for (const auto rate : { 22050.0, 32000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        PreparedProcessor fixture { rate, 512 };
        fixture.set (ParamIDs::wobbleDepth, 0.0f);

        const auto centreDelay = (int) ((float) rate * 0.05f);
        const auto input = makeNoise (2, centreDelay + 4096, 11);
        const auto result = fixture.run (input, 512);

        EXPECT_TRUE (allFinite (result.output));
        EXPECT_LT (result.wobble.getMagnitude (0, result.wobble.getNumSamples()), 4.0f);

        if (rate >= 44100.0)
        {
            EXPECT_LT (largestDeviation (result.wobble, focusFiltered (input, rate), centreDelay, [] (float x) { return x; }), 1.0e-6f);
        }
    }

    // A slow sine comes through at its own level.
    PreparedProcessor fixture { 22050.0, 512 };
    fixture.set (ParamIDs::wobbleDepth, 0.0f);
    juce::AudioBuffer<float> sine (2, 8192);

    for (auto k = 0; k < 8192; ++k)
        for (auto channel = 0; channel < 2; ++channel)
            sine.setSample (channel, k, std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) k / 22050.0f));

    const auto result = fixture.run (sine, 512);
    EXPECT_NEAR (result.wobble.getMagnitude (0, 4096, 4096), 1.0f, 0.01f);
}
