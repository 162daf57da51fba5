#include "processor/PendriftAudioProcessor.h"

namespace
{
    // Scales every step into and out of mid/side.
    constexpr float midSideScale = 0.70710677f;

    constexpr float neutralWidth = 100.0f;

    // Within this many percent of neutral the matrix would change the image by at most 1 %.
    constexpr float widthTolerance = 1.0f;

    constexpr float silenceThreshold = 1.0e-6f;

    // Side content up to 1.5 times the mid passes; beyond that the excess is compressed, so the
    // side-to-mid ratio approaches but never reaches 10/3.
    constexpr float sideToMidLimit = 1.5f;
    constexpr float sideCompression = 0.3f;
}

void PendriftAudioProcessor::blendEngines (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();

    for (auto k = 0; k < buffer.getNumSamples(); ++k)
    {
        // One step per frame keeps both channels on the same crossfade.
        const auto blend = blendSmoothed.getNextValue();

        for (auto channel = 0; channel < numChannels; ++channel)
            buffer.getWritePointer (channel)[k] = (1.0f - blend) * wobbleBuffer.getSample (channel, k)
                                                  + blend * unisonBuffer.getSample (channel, k);
    }
}

void PendriftAudioProcessor::mixWithDry (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
{
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, snapshot.wetProportion));
    dryWetMixer.mixWetSamples (juce::dsp::AudioBlock<float> (buffer));
}

void PendriftAudioProcessor::applyWidth (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto isNeutral = std::abs (widthSmoothed.getCurrentValue() - neutralWidth) <= widthTolerance;

    if (isNeutral || buffer.getNumChannels() < 2)
    {
        widthSmoothed.skip (numSamples);
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (auto k = 0; k < numSamples; ++k)
    {
        const auto width = widthSmoothed.getNextValue();
        const auto mid = (left[k] + right[k]) * midSideScale;
        const auto side = (left[k] - right[k]) * midSideScale * (width / 100.0f);
        left[k] = (mid + side) * midSideScale;
        right[k] = (mid - side) * midSideScale;
    }
}

void PendriftAudioProcessor::applyMonoSafe (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
{
    if (! snapshot.monoSafeOn || buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (auto k = 0; k < buffer.getNumSamples(); ++k)
    {
        if (std::abs (left[k]) < silenceThreshold && std::abs (right[k]) < silenceThreshold)
            continue;

        const auto mid = (left[k] + right[k]) * midSideScale;
        auto side = (left[k] - right[k]) * midSideScale;
        const auto midLevel = std::abs (mid);
        const auto sideLevel = std::abs (side);

        if (midLevel > silenceThreshold && sideLevel > sideToMidLimit * midLevel)
            side *= 1.0f / ((sideLevel / midLevel - sideToMidLimit) * sideCompression + 1.0f);

        left[k] = (mid + side) * midSideScale;
        right[k] = (mid - side) * midSideScale;
    }
}
