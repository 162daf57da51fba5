#include "helpers/PreparedProcessor.h"
#include "helpers/VectorMathsProbe.h"
#include "processor/Biquad.h"
#include "processor/DelayHistory.h"
#include "processor/LagrangeTaps.h"
#include "processor/PreDelayLine.h"
#include "processor/VectorMaths.h"

#include <cstring>
#include <gtest/gtest.h>

using pendrift::test::makeNoise;

namespace
{
    using JuceDelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

    JuceDelayLine makeJuceLine (int maximumDelay)
    {
        JuceDelayLine line;
        line.prepare ({ 48000.0, 64, 1 });
        line.setMaximumDelayInSamples (maximumDelay);
        line.reset();
        return line;
    }

    float delayAt (float base, float swing, int k) { return base + swing * std::sin (0.013f * (float) k); }

   #if PENDRIFT_X86_64
    /** What DelayHistory::readEightFrames gives for eight positions: each age's eight samples. */
    __attribute__ ((target ("avx2"))) std::array<std::array<float, 8>, 4> eightFramesRead (const DelayHistory& history, const std::array<int, 8>& positions)
    {
        __m256 samples[4];
        history.readEightFrames (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (positions.data())), samples);

        std::array<std::array<float, 8>, 4> result;

        for (size_t tap = 0; tap < 4; ++tap)
            _mm256_storeu_ps (result[tap].data(), samples[tap]);

        return result;
    }
   #endif

    /** How many floats lie between two of the same sign, counting one of them. */
    int unitsInTheLastPlaceBetween (float a, float b)
    {
        if (a == b)
            return 0;

        if ((a < 0.0f) != (b < 0.0f))
            return std::numeric_limits<int>::max();

        const auto bitsOf = [] (float x)
        {
            std::int32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            return bits & 0x7fffffff;
        };

        return std::abs (bitsOf (a) - bitsOf (b));
    }
}

TEST (DspBuildingBlocks, historyReadsMatchJucesLineWrittenThenRead)
{
    // Each row a delay (or a swing around it) for a line of 300 samples: the ring is 512 long,
    // so 5000 samples wrap it several times. Within two samples of its maximum JUCE's line reads
    // its newest samples in place of the oldest ones, which the history keeps; the chain's delays
    // stay far below that.
    constexpr int maximumDelay = 300;
    const float rows[][2] = { { 0.0f, 0.0f }, { 0.3f, 0.0f }, { 1.0f, 0.0f }, { 1.5f, 0.0f }, { 2.75f, 0.0f },
                              { 150.0f, 140.0f }, { 297.5f, 0.0f }, { 298.0f, 0.0f } };
    const auto input = makeNoise (1, 5000, 21);

    for (const auto& [base, swing] : rows)
    {
        auto line = makeJuceLine (maximumDelay);
        DelayHistory history;
        history.prepare (maximumDelay + 3);

        for (auto k = 0; k < input.getNumSamples(); ++k)
        {
            const auto delay = delayAt (base, swing, k);
            const auto x = input.getSample (0, k);
            line.setDelay (delay);
            line.pushSample (0, x);
            const auto expected = line.popSample (0);

            history.push (x);
            const auto taps = LagrangeTaps::at (delay);
            const auto* four = history.fourBefore (history.getWritePosition() - taps.newest);
            ASSERT_EQ (taps.interpolate (four[3], four[2], four[1], four[0]), expected) << "delay " << delay << " at " << k;
        }
    }
}

#if PENDRIFT_X86_64
TEST (DspBuildingBlocks, eightFramesReadWhatEachFrameReadsOnItsOwn)
{
    // Positions that move on by one a frame read one stretch; near the end of the ring that
    // stretch would pass the mirrored samples, and positions out of step are gathered.
    if (! VectorMaths::runsOn (VectorMaths::Path::avx2))
        GTEST_SKIP() << "no AVX2 here";

    DelayHistory history;
    history.prepare (60);
    const auto capacity = history.getCapacity();
    const auto input = makeNoise (1, capacity + 10, 22);
    history.write (input.getReadPointer (0), input.getNumSamples());

    std::vector<std::array<int, 8>> rows { { 9, 10, 10, 12, 13, 15, 16, 17 }, { 0, 1, 2, 3, 4, 5, 6, 7 } };

    for (auto first = 16; first < capacity + 8; ++first)
        rows.push_back ({ first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7 });

    for (const auto& positions : rows)
    {
        const auto read = eightFramesRead (history, positions);

        for (size_t tap = 0; tap < 4; ++tap)
            for (size_t frame = 0; frame < 8; ++frame)
                EXPECT_EQ (read[tap][frame], history.fourBefore (positions[frame])[tap]) << positions[0] << ", frame " << frame << ", tap " << tap;
    }
}

TEST (DspBuildingBlocks, fourDelaysAtOnceSplitAndInterpolateAsOneAtATime)
{
    const float delays[] = { 0.0f, 0.25f, 1.0f, 1.999f, 2.0f, 17.3f, 2400.0001f, 2879.0f };
    const float samples[] = { 0.5f, -0.25f, 0.875f, -1.0f };

    for (auto first = 0; first < 8; first += 4)
    {
        const auto four = LagrangeTaps::atFour (_mm_loadu_ps (delays + first));
        alignas (16) int newest[4];
        alignas (16) float fractions[4], results[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (newest), four.newest);
        _mm_store_ps (fractions, four.fraction);
        _mm_store_ps (results, four.interpolate (_mm_set1_ps (samples[0]), _mm_set1_ps (samples[1]), _mm_set1_ps (samples[2]), _mm_set1_ps (samples[3])));

        for (auto lane = 0; lane < 4; ++lane)
        {
            const auto one = LagrangeTaps::at (delays[first + lane]);
            EXPECT_EQ (newest[lane], one.newest) << delays[first + lane];
            EXPECT_EQ (fractions[lane], one.fraction) << delays[first + lane];
            EXPECT_EQ (results[lane], one.interpolate (samples[0], samples[1], samples[2], samples[3])) << delays[first + lane];

            alignas (16) float weights[4];
            _mm_store_ps (weights, LagrangeTaps::weightsOldestFirst (one.fraction));
            EXPECT_NEAR (weights[0] * samples[3] + weights[1] * samples[2] + weights[2] * samples[1] + weights[3] * samples[0],
                         results[lane], 1.0e-6f);
        }
    }
}

#endif

TEST (DspBuildingBlocks, preDelayReadsBeforeWritingAsAJuceLineTwoSamplesLonger)
{
    // JUCE's line keeps one sample more than its maximum delay, the line of the chain two: a JUCE
    // line for one sample more is the same line. Ramps cross the shortest delays, where a read
    // reaches the oldest sample, and the longest.
    constexpr int maximumDelay = 200;
    const float rows[][2] = { { 0.0f, 0.0f }, { 1.5f, 0.0f }, { 3.0f, 2.9f }, { 100.0f, 100.0f }, { 200.0f, 0.0f } };
    const auto input = makeNoise (1, 3000, 22);

    for (const auto& [base, swing] : rows)
    {
        auto juceLine = makeJuceLine (maximumDelay + 1);
        PreDelayLine line;
        line.prepare (maximumDelay);
        ASSERT_EQ (line.getLength(), maximumDelay + 2);

        for (auto k = 0; k < input.getNumSamples(); ++k)
        {
            const auto delay = juce::jlimit (0.0f, (float) maximumDelay, delayAt (base, swing, k));
            const auto x = input.getSample (0, k);
            juceLine.setDelay (delay);
            const auto expected = juceLine.popSample (0);
            juceLine.pushSample (0, x + 0.7f * expected);

            ASSERT_EQ (line.process (x, LagrangeTaps::at (delay), 0.7f), expected) << "delay " << delay << " at " << k;
        }
    }
}

TEST (DspBuildingBlocks, preDelayRunsGiveTheSameSamplesAsOneAtATime)
{
    const float delays[] = { 0.0f, 1.5f, 3.2f, 4.0f, 5.5f, 63.7f, 64.0f, 100.25f, 2400.0f };
    const int runLengths[] = { 1, 5, 64, 333 };
    const auto input = makeNoise (1, 6000, 23);

    for (const auto delay : delays)
        for (const auto runLength : runLengths)
        {
            PreDelayLine single, runs;
            single.prepare (2400);
            runs.prepare (2400);
            const auto taps = LagrangeTaps::at (delay);
            auto expected = input, actual = input;

            for (auto k = 0; k < input.getNumSamples(); ++k)
                expected.setSample (0, k, single.process (input.getSample (0, k), taps, 0.6f));

            for (auto start = 0; start < input.getNumSamples(); start += runLength)
                runs.processRun (actual.getWritePointer (0, start), juce::jmin (runLength, input.getNumSamples() - start), taps, 0.6f);

            for (auto k = 0; k < input.getNumSamples(); ++k)
                ASSERT_EQ (actual.getSample (0, k), expected.getSample (0, k)) << "delay " << delay << ", runs of " << runLength << ", at " << k;
        }
}

TEST (DspBuildingBlocks, biquadMatchesJucesFilterSampleBySample)
{
    const auto design = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (44100.0, 1234.0f);
    juce::dsp::IIR::Filter<float> juceFilter (new juce::dsp::IIR::Coefficients<float> (design));
    Biquad filter;
    filter.setCoefficients (juceFilter.coefficients->getRawCoefficients());
    const auto input = makeNoise (1, 2000, 24);

    for (auto k = 0; k < input.getNumSamples(); ++k)
        ASSERT_EQ (filter.processSample (input.getSample (0, k)), juceFilter.processSample (input.getSample (0, k))) << k;

    filter.reset();
    EXPECT_EQ (filter.processSample (0.0f), 0.0f);
}

TEST (DspBuildingBlocks, sineIsTheLibrarysAndTanhWithinTwoUnitsInTheLastPlaceOnEveryPath)
{
    // The edges of each path: the argument itself below 2^-12, the unreduced polynomial below
    // 0.75, the quadrants around multiples of pi/2, the largest argument the chain makes, and
    // arguments past 120 that leave the vector path. Odd counts leave a tail for the scalar loop.
    // Tanh also meets tiny arguments, where a unit in the last place is far below any fixed bound.
    std::vector<float> arguments { 0.0f, 1.0e-30f, 2.4e-4f, 2.45e-4f, 0.7499999f, 0.75f, 0.7853982f, 1.5707964f,
                                   3.1415927f, 4.712389f, 6.2831850f, 6.2831855f, -0.5f, -3.0f, 119.9f, 121.0f, 1.0e6f,
                                   1.0e-20f, -3.0e-9f, 1.0e-5f, -7.0e-3f };

    for (auto i = 0; i < 4001; ++i)
        arguments.push_back (-7.0f + 0.0035f * (float) i);

    for (const auto path : VectorMathsProbe::pathsThisMachineRuns())
    {
        const VectorMathsProbe onPath (path);
        SCOPED_TRACE (VectorMathsProbe::nameOf (path));

        std::vector<float> results (arguments.size());
        VectorMaths::sine (arguments.data(), results.data(), (int) arguments.size());

        for (size_t i = 0; i < arguments.size(); ++i)
            ASSERT_EQ (results[i], std::sin (arguments[i])) << "sin (" << arguments[i] << ")";

        auto values = arguments;
        VectorMaths::tanhOfScaled (values.data(), (int) values.size(), 0.75f);

        // Against tanh in double precision: the library's own single-precision tanh, which the plain
        // path calls, is up to two units away from it.
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const auto expected = (float) std::tanh ((double) (arguments[i] * 0.75f));
            ASSERT_LE (unitsInTheLastPlaceBetween (values[i], expected), 2) << "tanh (" << arguments[i] << " * 0.75) = " << values[i]
                                                                             << ", not " << expected;
        }
    }
}
