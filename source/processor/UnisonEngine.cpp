#include "processor/DelayHistory.h"
#include "processor/LagrangeTaps.h"
#include "processor/PendriftAudioProcessor.h"
#include "processor/VectorMaths.h"

#include <immintrin.h>

namespace
{
    constexpr std::array<int, 5> unisonVoiceCounts { 2, 3, 4, 5, 7 };

    constexpr float longestDelayFactor = 1.5f;
    constexpr float shortestDelaySamples = 1.0f;

    // Full detune (50 cents) swings a voice by 3 ms; outer voices swing 20 % more or less.
    constexpr float fullDetuneCents = 50.0f;
    constexpr float fullDetuneSeconds = 0.003f;
    constexpr float swingSpread = 0.2f;

    // Voice oscillators run around 0.5 Hz; each distribution spreads them differently.
    constexpr float baseRateFactor = 0.5f;
    constexpr float linearRateSpread = 0.3f;
    constexpr float exponentialRateSpread = 0.5f;
    constexpr float randomRateSpread = 0.4f;

    /** Where one run's voices read and their fractions, frame after frame, `stride` to a frame. */
    struct VoiceReads
    {
        const float* fractions;
        const int* positions;
        int stride, numVoices, numSamples;
    };

    /** What the stereo sum needs of one pair of voices: their weights' constants with each voice's
        pan gain folded in, and how far the second voice lies from the first (none for a lone voice). */
    struct VoicePair
    {
        __m256 leftScales, rightScales;
        int secondOffset;
    };

    // Two voices' weights against their four samples of each channel, added to the channels' sums.
    __attribute__ ((target ("avx2,fma"))) inline void addVoicePair (const VoiceReads& reads, int index, const VoicePair& pair,
                                                                   const DelayHistory& left, const DelayHistory& right,
                                                                   __m256& leftTotal, __m256& rightTotal) noexcept
    {
        using Taps = LagrangeTaps;
        const auto other = index + pair.secondOffset;
        const auto f = _mm256_setr_m128 (_mm_set1_ps (reads.fractions[index]), _mm_set1_ps (reads.fractions[other]));
        const auto first = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (Taps::weightOffsets[0]));
        const auto second = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (Taps::weightOffsets[1]));
        const auto third = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (Taps::weightOffsets[2]));
        const auto weights = _mm256_mul_ps (_mm256_mul_ps (_mm256_sub_ps (f, first), _mm256_sub_ps (f, second)), _mm256_sub_ps (f, third));
        const auto positionA = reads.positions[index];
        const auto positionB = reads.positions[other];
        leftTotal = _mm256_fmadd_ps (_mm256_mul_ps (weights, pair.leftScales),
                                     _mm256_loadu2_m128 (left.fourBefore (positionB), left.fourBefore (positionA)), leftTotal);
        rightTotal = _mm256_fmadd_ps (_mm256_mul_ps (weights, pair.rightScales),
                                      _mm256_loadu2_m128 (right.fourBefore (positionB), right.fourBefore (positionA)), rightTotal);
    }

    // Four frames' eight-lane sums into one vector of the four frames' totals.
    __attribute__ ((target ("avx2,fma"))) inline __m128 totalsOfFour (const __m256* totals) noexcept
    {
        const auto both = _mm256_hadd_ps (_mm256_hadd_ps (totals[0], totals[1]), _mm256_hadd_ps (totals[2], totals[3]));
        return _mm_add_ps (_mm256_castps256_ps128 (both), _mm256_extractf128_ps (both, 1));
    }

    // Two voices to a vector, one sum per channel. An odd last voice shares its vector with a
    // silent copy of itself. Four frames go side by side, so that their sums need not wait for
    // each other.
    __attribute__ ((target ("avx2,fma"))) void sumVoicesInStereo (const VoiceReads& reads, const float* leftGains, const float* rightGains,
                                                                 const DelayHistory& left, const DelayHistory& right,
                                                                 float* leftSums, float* rightSums) noexcept
    {
        constexpr int frames = 4;
        const auto scale = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (LagrangeTaps::weightScales));
        const auto numPairs = (reads.numVoices + 1) / 2;
        VoicePair pairs[(PendriftAudioProcessor::maxVoices + 1) / 2];

        for (auto p = 0; p < numPairs; ++p)
        {
            const auto a = 2 * p;
            const auto hasSecond = a + 1 < reads.numVoices;
            const auto leftB = hasSecond ? leftGains[a + 1] : 0.0f;
            const auto rightB = hasSecond ? rightGains[a + 1] : 0.0f;
            pairs[p] = { _mm256_mul_ps (scale, _mm256_setr_m128 (_mm_set1_ps (leftGains[a]), _mm_set1_ps (leftB))),
                         _mm256_mul_ps (scale, _mm256_setr_m128 (_mm_set1_ps (rightGains[a]), _mm_set1_ps (rightB))),
                         hasSecond ? 1 : 0 };
        }

        auto k = 0;

        for (; k + frames <= reads.numSamples; k += frames)
        {
            __m256 leftTotals[frames], rightTotals[frames];

            for (auto frame = 0; frame < frames; ++frame)
                leftTotals[frame] = rightTotals[frame] = _mm256_setzero_ps();

            for (auto p = 0; p < numPairs; ++p)
                for (auto frame = 0; frame < frames; ++frame)
                    addVoicePair (reads, (k + frame) * reads.stride + 2 * p, pairs[p], left, right, leftTotals[frame], rightTotals[frame]);

            _mm_storeu_ps (leftSums + k, totalsOfFour (leftTotals));
            _mm_storeu_ps (rightSums + k, totalsOfFour (rightTotals));
        }

        for (; k < reads.numSamples; ++k)
        {
            __m256 leftTotals[frames], rightTotals[frames];

            for (auto frame = 0; frame < frames; ++frame)
                leftTotals[frame] = rightTotals[frame] = _mm256_setzero_ps();

            for (auto p = 0; p < numPairs; ++p)
                addVoicePair (reads, k * reads.stride + 2 * p, pairs[p], left, right, leftTotals[0], rightTotals[0]);

            leftSums[k] = _mm_cvtss_f32 (totalsOfFour (leftTotals));
            rightSums[k] = _mm_cvtss_f32 (totalsOfFour (rightTotals));
        }
    }

    enum Distribution
    {
        linear = 0,
        exponential = 1,
        randomised = 2
    };

    float voiceRate (int distribution, float position, float randomOffset)
    {
        switch (distribution)
        {
            case exponential:
            {
                const auto sign = position >= 0.0f ? 1.0f : -1.0f;
                return (sign * (position * position) * exponentialRateSpread + 1.0f) * baseRateFactor;
            }

            case randomised:
                return (randomRateSpread * randomOffset + 1.0f) * baseRateFactor;

            case linear:
            default:
                return (linearRateSpread * position + 1.0f) * baseRateFactor;
        }
    }
}

PendriftAudioProcessor::UnisonSettings PendriftAudioProcessor::settleUnison (const BlockSnapshot& snapshot) const
{
    UnisonSettings settings {};
    const auto numVoices = unisonVoiceCounts[(size_t) snapshot.voicesIndex];
    const auto middle = (float) (numVoices - 1) * 0.5f;
    const auto spread = snapshot.spread / 100.0f;

    const auto sampleRate = (float) currentSampleRate;
    const auto detuneSwing = sampleRate * (snapshot.detune / fullDetuneCents * fullDetuneSeconds);

    settings.numVoices = numVoices;
    settings.centreDelay = sampleRate * centreDelaySeconds;
    settings.longestDelay = longestDelayFactor * settings.centreDelay;

    // Scaled by the voice count so that more voices thicken rather than get louder.
    settings.voiceScale = 1.0f / (float) numVoices;

    for (auto voice = 0; voice < numVoices; ++voice)
    {
        const auto v = (size_t) voice;

        // -1 for the first voice, +1 for the last: sets the pan, the rate and the swing.
        const auto position = ((float) voice - middle) / middle;

        // Constant-power pan.
        const auto angle = (position * spread + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        settings.leftGains[v] = std::cos (angle);
        settings.rightGains[v] = std::sin (angle);

        settings.phaseSteps[v] = voiceRate (snapshot.distributionIndex, position, voiceRandomOffsets[v]) / sampleRate;
        settings.swings[v] = (swingSpread * position + 1.0f) * detuneSwing;
    }

    return settings;
}

void PendriftAudioProcessor::runUnisonEngine (int start, int numSamples, int firstPosition, const UnisonSettings& settings)
{
    // The voices sit side by side in vector lanes, frame after frame, packed with no gaps: the
    // lanes past the last voice spill into the next frame's first voices, which are written
    // after them, or into the room the scratch arrays keep past their end. Those lanes stand
    // still, with no phase step.
    constexpr int lanes = 4;
    const auto numGroups = (settings.numVoices + lanes - 1) / lanes;
    const auto stride = settings.numVoices;
    auto* values = scratch.voiceValues;

    // The oscillators. Each voice's phase takes the same steps as on its own; side by side, the
    // voices need not wait for each other's running sums.
    alignas (16) float phases[voiceLanes] {};
    std::copy (voicePhases.begin(), voicePhases.end(), phases);
    const auto one = _mm_set1_ps (1.0f);
    const auto twoPi = _mm_set1_ps (juce::MathConstants<float>::twoPi);
    __m128 groupPhases[2], groupSteps[2];

    for (auto group = 0; group < numGroups; ++group)
    {
        groupPhases[group] = _mm_load_ps (phases + group * lanes);
        groupSteps[group] = _mm_loadu_ps (settings.phaseSteps.data() + group * lanes);
    }

    for (auto k = 0; k < numSamples; ++k)
    {
        for (auto group = 0; group < numGroups; ++group)
        {
            auto& phase = groupPhases[group];
            _mm_storeu_ps (values + k * stride + group * lanes, _mm_mul_ps (twoPi, phase));
            phase = _mm_add_ps (phase, groupSteps[group]);

            // A phase wraps once in a second or two: testing for it keeps the wrap out of the chain
            // of additions that each frame waits for.
            const auto wrapped = _mm_cmpge_ps (phase, one);

            if (_mm_movemask_ps (wrapped) != 0)
                phase = _mm_sub_ps (phase, _mm_and_ps (wrapped, one));
        }
    }

    for (auto group = 0; group < numGroups; ++group)
        _mm_store_ps (phases + group * lanes, groupPhases[group]);

    std::copy (phases, phases + settings.numVoices, voicePhases.begin());
    VectorMaths::sine (values, values, numSamples * stride);

    // Each voice's delay, split into where it reads and the fraction between its samples, four
    // voices at a time.
    const auto centre = _mm_set1_ps (settings.centreDelay);
    const auto longest = _mm_set1_ps (juce::jmin (settings.longestDelay, (float) engineMaximumDelay));
    const auto shortest = _mm_set1_ps (shortestDelaySamples);
    auto* fractions = scratch.voiceFractions;
    auto* positions = scratch.voicePositions;

    __m128 swings[2];

    for (auto group = 0; group < numGroups; ++group)
        swings[group] = _mm_loadu_ps (settings.swings.data() + group * lanes);

    for (auto k = 0; k < numSamples; ++k)
    {
        for (auto group = 0; group < numGroups; ++group)
        {
            const auto first = k * stride + group * lanes;
            const auto delays = _mm_max_ps (_mm_min_ps (_mm_add_ps (_mm_mul_ps (swings[group], _mm_loadu_ps (values + first)), centre), longest), shortest);
            const auto taps = LagrangeTaps::atFour (delays);
            _mm_storeu_ps (fractions + first, taps.fraction);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (positions + first), _mm_sub_epi32 (_mm_set1_epi32 (firstPosition + k + 1), taps.newest));
        }
    }

    // Then frame by frame, voice by voice: the four samples around each voice's delay, weighted
    // and panned, summed over the voices in one vector per channel.
    const auto numChannels = juce::jmin (unisonBuffer.getNumChannels(), numEngineChannels);
    const DelayHistory* const inputs[] = { &engineInputLeft, &engineInputRight };
    float* sums[] = { nullptr, nullptr };
    __m128 panGains[2][voiceLanes];

    for (auto channel = 0; channel < numChannels; ++channel)
    {
        sums[channel] = unisonBuffer.getWritePointer (channel, start);

        for (auto voice = 0; voice < settings.numVoices; ++voice)
            panGains[channel][voice] = _mm_set1_ps ((channel == 0 ? settings.leftGains : settings.rightGains)[(size_t) voice]);
    }

    if (numChannels == 2 && VectorMaths::isVectorised())
    {
        sumVoicesInStereo ({ fractions, positions, stride, settings.numVoices, numSamples }, settings.leftGains.data(), settings.rightGains.data(),
             engineInputLeft, engineInputRight, sums[0], sums[1]);
        return;
    }

    for (auto k = 0; k < numSamples; ++k)
    {
        __m128 totals[] = { _mm_setzero_ps(), _mm_setzero_ps() };

        for (auto voice = 0; voice < settings.numVoices; ++voice)
        {
            const auto index = k * stride + voice;
            const auto weights = LagrangeTaps::weightsOldestFirst (fractions[index]);

            for (auto channel = 0; channel < numChannels; ++channel)
            {
                const auto samples = _mm_loadu_ps (inputs[channel]->fourBefore (positions[index]));
                totals[channel] = _mm_add_ps (totals[channel], _mm_mul_ps (_mm_mul_ps (weights, panGains[channel][voice]), samples));
            }
        }

        for (auto channel = 0; channel < numChannels; ++channel)
        {
            auto sum = _mm_add_ps (totals[channel], _mm_movehl_ps (totals[channel], totals[channel]));
            sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
            sums[channel][k] = _mm_cvtss_f32 (sum);
        }
    }
}

float PendriftAudioProcessor::longestUnisonDelay (const BlockSnapshot& snapshot) const
{
    // The last voice swings furthest.
    const auto sampleRate = (float) currentSampleRate;
    const auto detuneSwing = sampleRate * (snapshot.detune / fullDetuneCents * fullDetuneSeconds);
    const auto centreDelay = sampleRate * centreDelaySeconds;
    return juce::jmin ((1.0f + swingSpread) * detuneSwing + centreDelay, longestDelayFactor * centreDelay);
}
