#include "processor/PendriftAudioProcessor.h"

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

void PendriftAudioProcessor::runUnisonEngine (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
{
    unisonBuffer.makeCopyOf (buffer, true);
    unisonBuffer.clear();

    const auto numVoices = unisonVoiceCounts[(size_t) snapshot.voicesIndex];
    const auto middle = (float) (numVoices - 1) * 0.5f;
    const auto spread = snapshot.spread / 100.0f;

    const auto sampleRate = (float) currentSampleRate;
    const auto detuneSwing = sampleRate * (snapshot.detune / fullDetuneCents * fullDetuneSeconds);
    const auto centreDelay = sampleRate * centreDelaySeconds;
    const auto longestDelay = longestDelayFactor * centreDelay;

    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    const float* inputs[] = { nullptr, nullptr };
    float* sums[] = { nullptr, nullptr };

    for (auto channel = 0; channel < numChannels; ++channel)
    {
        inputs[channel] = buffer.getReadPointer (channel);
        sums[channel] = unisonBuffer.getWritePointer (channel);
    }

    for (auto voice = 0; voice < numVoices; ++voice)
    {
        const auto v = (size_t) voice;

        // -1 for the first voice, +1 for the last: sets the pan, the rate and the swing.
        const auto position = ((float) voice - middle) / middle;

        // Constant-power pan.
        const auto angle = (position * spread + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        const float gains[] = { std::cos (angle), std::sin (angle) };
        DelayLine* const lines[] = { &unisonDelaysLeft[v], &unisonDelaysRight[v] };

        const auto phaseStep = voiceRate (snapshot.distributionIndex, position, voiceRandomOffsets[v]) / sampleRate;
        const auto swing = (swingSpread * position + 1.0f) * detuneSwing;

        for (auto k = 0; k < numSamples; ++k)
        {
            auto delay = swing * std::sin (juce::MathConstants<float>::twoPi * voicePhases[v]) + centreDelay;
            delay = juce::jmin (delay, longestDelay);
            delay = juce::jmax (delay, shortestDelaySamples);

            for (auto channel = 0; channel < numChannels; ++channel)
            {
                auto& line = *lines[channel];
                line.setDelay (juce::jmin (delay, (float) line.getMaximumDelayInSamples()));
                line.pushSample (0, inputs[channel][k]);
                sums[channel][k] += gains[channel] * line.popSample (0);
            }

            voicePhases[v] += phaseStep;

            if (voicePhases[v] >= 1.0f)
                voicePhases[v] -= 1.0f;
        }
    }

    // Scaled by the voice count so that more voices thicken rather than get louder, then
    // soft-clipped.
    const auto voiceScale = 1.0f / (float) numVoices;

    for (auto channel = 0; channel < unisonBuffer.getNumChannels(); ++channel)
    {
        auto* samples = unisonBuffer.getWritePointer (channel);

        for (auto k = 0; k < numSamples; ++k)
            samples[k] = std::tanh (samples[k] * voiceScale);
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
