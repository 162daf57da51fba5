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
        settings.gains[v] = { std::cos (angle), std::sin (angle) };

        settings.phaseSteps[v] = voiceRate (snapshot.distributionIndex, position, voiceRandomOffsets[v]) / sampleRate;
        settings.swings[v] = (swingSpread * position + 1.0f) * detuneSwing;
    }

    return settings;
}

void PendriftAudioProcessor::runUnisonEngine (int start, int numSamples, int firstPosition, const UnisonSettings& settings)
{
    const auto numChannels = juce::jmin (unisonBuffer.getNumChannels(), numEngineChannels);
    const auto maximumDelay = (float) engineMaximumDelay;
    auto* values = scratch.values;

    // Voice by voice: the oscillator, the delay and where and how much each voice reads, with the
    // pan gains folded into the interpolation weights.
    for (auto voice = 0; voice < settings.numVoices; ++voice)
    {
        const auto v = (size_t) voice;
        const auto phaseStep = settings.phaseSteps[v];
        auto phase = voicePhases[v];

        for (auto k = 0; k < numSamples; ++k)
        {
            values[k] = juce::MathConstants<float>::twoPi * phase;
            phase += phaseStep;

            if (phase >= 1.0f)
                phase -= 1.0f;
        }

        voicePhases[v] = phase;
        VectorMaths::sine (values, values, numSamples);

        // Four frames at a time; a run's scratch has room for the frames past its end.
        const auto swing = _mm_set1_ps (settings.swings[v]);
        const auto centre = _mm_set1_ps (settings.centreDelay);
        const auto longest = _mm_set1_ps (juce::jmin (settings.longestDelay, maximumDelay));
        const auto shortest = _mm_set1_ps (shortestDelaySamples);
        const auto gainLeft = _mm_set1_ps (settings.gains[v][0]);
        const auto gainRight = _mm_set1_ps (settings.gains[v][1]);

        for (auto k = 0; k < numSamples; k += 4)
        {
            const auto delays = _mm_max_ps (_mm_min_ps (_mm_add_ps (_mm_mul_ps (swing, _mm_load_ps (values + k)), centre), longest), shortest);
            const auto taps = LagrangeTaps::atFour (delays);

            const auto ends = _mm_add_epi32 (_mm_set1_epi32 (firstPosition + k + 1), _mm_set_epi32 (3, 2, 1, 0));
            _mm_store_si128 (reinterpret_cast<__m128i*> (scratch.positions[v] + k), _mm_sub_epi32 (ends, taps.newest));

            __m128 left[4], right[4];
            taps.weightsOldestFirst (gainLeft, left);
            taps.weightsOldestFirst (gainRight, right);

            for (auto frame = 0; frame < 4; ++frame)
            {
                _mm_store_ps (scratch.weights[0][v][k + frame], left[frame]);
                _mm_store_ps (scratch.weights[1][v][k + frame], right[frame]);
            }
        }
    }

    // Then frame by frame, all voices at once.
    const DelayHistory* const inputs[] = { &engineInputLeft, &engineInputRight };

    for (auto channel = 0; channel < numChannels; ++channel)
    {
        const auto& input = *inputs[channel];
        auto* sums = unisonBuffer.getWritePointer (channel, start);

        for (auto k = 0; k < numSamples; ++k)
        {
            auto sum = _mm_setzero_ps();

            for (auto voice = 0; voice < settings.numVoices; ++voice)
                sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (scratch.weights[channel][voice][k]),
                                                   _mm_loadu_ps (input.fourBefore (scratch.positions[voice][k]))));

            sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
            sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
            sums[k] = _mm_cvtss_f32 (sum);
        }
    }
}
