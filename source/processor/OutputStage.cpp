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
    const auto numSamples = buffer.getNumSamples();

    // One step per frame keeps both channels on the same crossfade. The steps of a stretch come
    // first, so that each channel's crossfade then runs on vectors.
    for (auto start = 0; start < numSamples; start += engineRun)
    {
        const auto length = juce::jmin (engineRun, numSamples - start);
        float blends[engineRun];

        for (auto k = 0; k < length; ++k)
            blends[k] = blendSmoothed.getNextValue();

        for (auto channel = 0; channel < numChannels; ++channel)
        {
            const auto* wobble = wobbleBuffer.getReadPointer (channel, start);
            const auto* unison = unisonBuffer.getReadPointer (channel, start);
            auto* output = buffer.getWritePointer (channel, start);

            for (auto k = 0; k < length; ++k)
                output[k] = (1.0f - blends[k]) * wobble[k] + blends[k] * unison[k];
        }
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

    const auto widen = [left, right] (int k, float width)
    {
        const auto mid = (left[k] + right[k]) * midSideScale;
        const auto side = (left[k] - right[k]) * midSideScale * (width / 100.0f);
        left[k] = (mid + side) * midSideScale;
        right[k] = (mid - side) * midSideScale;
    };

    if (! widthSmoothed.isSmoothing())
    {
        const auto width = widthSmoothed.getTargetValue();

        for (auto k = 0; k < numSamples; ++k)
            widen (k, width);

        return;
    }

    for (auto k = 0; k < numSamples; ++k)
        widen (k, widthSmoothed.getNextValue());
}

void PendriftAudioProcessor::applyMonoSafe (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
{
    if (! snapshot.monoSafeOn || buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Written without branches so that the loop runs on vectors; every frame takes the same steps
    // as one at a time.
    for (auto k = 0; k < buffer.getNumSamples(); ++k)
    {
        const auto isSilent = std::abs (left[k]) < silenceThreshold && std::abs (right[k]) < silenceThreshold;

        const auto mid = (left[k] + right[k]) * midSideScale;
        const auto side = (left[k] - right[k]) * midSideScale;
        const auto midLevel = std::abs (mid);
        const auto sideLevel = std::abs (side);
        const auto isLimited = midLevel > silenceThreshold && sideLevel > sideToMidLimit * midLevel;
        // Worked out for every frame, so the ratio keeps clear of a silent mid; it is used only
        // where the mid is above the threshold.
        const auto ratio = sideLevel / juce::jmax (midLevel, silenceThreshold);
        const auto limited = side * (1.0f / ((ratio - sideToMidLimit) * sideCompression + 1.0f));
        const auto newSide = isLimited ? limited : side;

        left[k] = isSilent ? left[k] : (mid + newSide) * midSideScale;
        right[k] = isSilent ? right[k] : (mid - newSide) * midSideScale;
    }
}
