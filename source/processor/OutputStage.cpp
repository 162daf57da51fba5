#include "processor/PendriftAudioProcessor.h"
#include "processor/VectorMaths.h"

#if PENDRIFT_X86_64
 #include <immintrin.h>
#endif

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
    const auto numSamples = buffer.getNumSamples();

   #if PENDRIFT_X86_64
    // Four frames at a time, every frame taking the same steps as one at a time; the last few
    // frames go through a padded copy, whose silent padding passes unchanged.
    const auto limitFour = [] (float* l, float* r)
    {
        const auto c = _mm_set1_ps (midSideScale);
        const auto threshold = _mm_set1_ps (silenceThreshold);
        const auto magnitude = [] (__m128 x) { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x); };
        const auto select = [] (__m128 mask, __m128 ifSet, __m128 otherwise) { return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, otherwise)); };

        const auto left = _mm_loadu_ps (l);
        const auto right = _mm_loadu_ps (r);
        const auto isSilent = _mm_and_ps (_mm_cmplt_ps (magnitude (left), threshold), _mm_cmplt_ps (magnitude (right), threshold));

        const auto mid = _mm_mul_ps (_mm_add_ps (left, right), c);
        const auto side = _mm_mul_ps (_mm_sub_ps (left, right), c);
        const auto midLevel = magnitude (mid);
        const auto sideLevel = magnitude (side);
        const auto isLimited = _mm_and_ps (_mm_cmpgt_ps (midLevel, threshold), _mm_cmpgt_ps (sideLevel, _mm_mul_ps (_mm_set1_ps (sideToMidLimit), midLevel)));

        // Worked out for every frame, so the ratio keeps clear of a silent mid; it is used only
        // where the mid is above the threshold.
        const auto ratio = _mm_div_ps (sideLevel, _mm_max_ps (midLevel, threshold));
        const auto divisor = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (ratio, _mm_set1_ps (sideToMidLimit)), _mm_set1_ps (sideCompression)), _mm_set1_ps (1.0f));
        const auto newSide = select (isLimited, _mm_mul_ps (side, _mm_div_ps (_mm_set1_ps (1.0f), divisor)), side);

        _mm_storeu_ps (l, select (isSilent, left, _mm_mul_ps (_mm_add_ps (mid, newSide), c)));
        _mm_storeu_ps (r, select (isSilent, right, _mm_mul_ps (_mm_sub_ps (mid, newSide), c)));
    };

    auto k = 0;

    for (; k + 4 <= numSamples; k += 4)
        limitFour (left + k, right + k);

    if (const auto remaining = numSamples - k; remaining > 0)
    {
        float lastLeft[4] {}, lastRight[4] {};
        std::copy (left + k, left + numSamples, lastLeft);
        std::copy (right + k, right + numSamples, lastRight);
        limitFour (lastLeft, lastRight);
        std::copy (lastLeft, lastLeft + remaining, left + k);
        std::copy (lastRight, lastRight + remaining, right + k);
    }
   #else
    for (auto k = 0; k < numSamples; ++k)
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
   #endif
}
