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

        const auto swing = settings.swings[v];

        for (auto k = 0; k < numSamples; ++k)
        {
            auto delay = swing * values[k] + settings.centreDelay;
            delay = juce::jmin (delay, settings.longestDelay);
            delay = juce::jmax (delay, shortestDelaySamples);

            const auto taps = LagrangeTaps::at (juce::jmin (delay, maximumDelay));
            scratch.positions[v][k] = firstPosition + k + 1 - taps.newest;

            const float oldestFirst[] = { taps.fraction * taps.c4, taps.fraction * taps.c3, taps.fraction * taps.c2, taps.c1 };

            for (auto channel = 0; channel < numChannels; ++channel)
                for (auto i = 0; i < 4; ++i)
                    scratch.weights[channel][v][k][i] = settings.gains[v][(size_t) channel] * oldestFirst[i];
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
