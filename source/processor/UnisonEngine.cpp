#include "processor/DelayHistory.h"
#include "processor/LagrangeTaps.h"
#include "processor/PendriftAudioProcessor.h"
#include "processor/VectorMaths.h"

#if PENDRIFT_X86_64
 #include <immintrin.h>
#endif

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

   #if PENDRIFT_X86_64
    /** Where one run's voices read and their fractions, frame after frame, `stride` to a frame. */
    struct VoiceReads
    {
        const float* fractions;
        const int* positions;
        int stride, numVoices, numSamples;
    };

    // Eight frames side by side, voice after voice: each voice's weights for the eight frames
    // from its fractions there, against the samples each frame reads of each channel.
    __attribute__ ((target ("avx2,fma"))) void sumVoicesInStereo (const VoiceReads& reads, const float* leftGains, const float* rightGains,
                                                                 const DelayHistory& left, const DelayHistory& right,
                                                                 float* leftSums, float* rightSums) noexcept
    {
        using Taps = LagrangeTaps;
        constexpr int frames = 8;
        constexpr int taps = 4;
        const auto step = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const auto frameOffsets = _mm256_mullo_epi32 (step, _mm256_set1_epi32 (reads.stride));
        const DelayHistory* const histories[] = { &left, &right };
        const float* const gains[] = { leftGains, rightGains };
        float* const sums[] = { leftSums, rightSums };

        for (auto k = 0; k < reads.numSamples; k += frames)
        {
            __m256 totals[] = { _mm256_setzero_ps(), _mm256_setzero_ps() };

            for (auto voice = 0; voice < reads.numVoices; ++voice)
            {
                // Past the run's last frame the lanes read stale but harmless values, and are dropped.
                const auto first = k * reads.stride + voice;
                const auto f = _mm256_i32gather_ps (reads.fractions + first, frameOffsets, 4);
                const auto positions = _mm256_i32gather_epi32 (reads.positions + first, frameOffsets, 4);
                __m256 weights[taps];

                for (auto t = 0; t < taps; ++t)
                    weights[t] = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_sub_ps (f, _mm256_set1_ps (Taps::weightOffsets[0][t])),
                                                                              _mm256_sub_ps (f, _mm256_set1_ps (Taps::weightOffsets[1][t]))),
                                                               _mm256_sub_ps (f, _mm256_set1_ps (Taps::weightOffsets[2][t]))),
                                                _mm256_set1_ps (Taps::weightScales[t]));

                for (auto channel = 0; channel < 2; ++channel)
                {
                    __m256 samples[taps];
                    histories[channel]->readEightFrames (positions, samples);

                    auto value = _mm256_mul_ps (weights[0], samples[0]);

                    for (auto t = 1; t < taps; ++t)
                        value = _mm256_fmadd_ps (weights[t], samples[t], value);

                    totals[channel] = _mm256_fmadd_ps (_mm256_set1_ps (gains[channel][voice]), value, totals[channel]);
                }
            }

            const auto numFrames = juce::jmin (frames, reads.numSamples - k);

            for (auto channel = 0; channel < 2; ++channel)
            {
                if (numFrames == frames)
                {
                    _mm256_storeu_ps (sums[channel] + k, totals[channel]);
                }
                else
                {
                    alignas (32) float lastFrames[frames];
                    _mm256_store_ps (lastFrames, totals[channel]);
                    std::copy (lastFrames, lastFrames + numFrames, sums[channel] + k);
                }
            }
        }
    }

   #endif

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

const PendriftAudioProcessor::UnisonSettings& PendriftAudioProcessor::settledUnisonFor (const BlockSnapshot& snapshot)
{
    auto& settled = settledUnison;

    if (settled.voicesIndex != snapshot.voicesIndex || settled.distributionIndex != snapshot.distributionIndex
        || settled.spread != snapshot.spread || settled.detune != snapshot.detune)
    {
        settled = { snapshot.voicesIndex, snapshot.distributionIndex, snapshot.spread, snapshot.detune, settleUnison (snapshot) };
    }

    return settled.settings;
}

void PendriftAudioProcessor::runUnisonEngine (int start, int numSamples, int firstPosition, const UnisonSettings& settings)
{
   #if PENDRIFT_X86_64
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
   #else
    // Voice by voice, sample by sample: the oscillators, then each frame's reads of every voice,
    // weighted and panned.
    const auto stride = settings.numVoices;
    auto* values = scratch.voiceValues;

    for (auto voice = 0; voice < settings.numVoices; ++voice)
    {
        auto& phase = voicePhases[(size_t) voice];

        for (auto k = 0; k < numSamples; ++k)
        {
            values[k * stride + voice] = juce::MathConstants<float>::twoPi * phase;
            phase += settings.phaseSteps[(size_t) voice];

            if (phase >= 1.0f)
                phase -= 1.0f;
        }
    }

    VectorMaths::sine (values, values, numSamples * stride);

    const auto numChannels = juce::jmin (unisonBuffer.getNumChannels(), numEngineChannels);
    const auto longest = juce::jmin (settings.longestDelay, (float) engineMaximumDelay);
    const DelayHistory* const inputs[] = { &engineInputLeft, &engineInputRight };
    const float* const gains[] = { settings.leftGains.data(), settings.rightGains.data() };
    float* sums[] = { nullptr, nullptr };

    for (auto channel = 0; channel < numChannels; ++channel)
        sums[channel] = unisonBuffer.getWritePointer (channel, start);

    for (auto k = 0; k < numSamples; ++k)
    {
        float totals[] = { 0.0f, 0.0f };

        for (auto voice = 0; voice < settings.numVoices; ++voice)
        {
            const auto v = (size_t) voice;
            const auto delay = juce::jmax (juce::jmin (settings.swings[v] * values[k * stride + voice] + settings.centreDelay, longest),
                                           shortestDelaySamples);
            const auto taps = LagrangeTaps::at (delay);

            for (auto channel = 0; channel < numChannels; ++channel)
            {
                const auto* four = inputs[channel]->fourBefore (firstPosition + k + 1 - taps.newest);
                totals[channel] += gains[channel][v] * taps.interpolate (four[3], four[2], four[1], four[0]);
            }
        }

        for (auto channel = 0; channel < numChannels; ++channel)
            sums[channel][k] = totals[channel];
    }
   #endif
}
