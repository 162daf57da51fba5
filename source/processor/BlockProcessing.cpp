#include "processor/PendriftAudioProcessor.h"
#include "processor/VectorMaths.h"
#include "processor/ParamIDs.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
    // Where each parameter sits in ParamIDs::all, and so in the processor's table of values, worked
    // out by name when compiling: the names' texts, not their addresses, which differ between
    // copies of a string that the linker need not merge.
    constexpr size_t parameterIndex (std::string_view id)
    {
        size_t i = 0;

        while (i < std::size (ParamIDs::all) && ParamIDs::all[i] != id)
            ++i;

        return i;
    }

    template <const char* const& id>
    constexpr size_t indexOf()
    {
        constexpr auto i = parameterIndex (id);
        static_assert (i < std::size (ParamIDs::all), "not a parameter ID");
        return i;
    }

    // Without the sign bit, the bits of a float order as its magnitude does, and those of an
    // infinity or a NaN lie above those of every finite number: one comparison of the bits finds a
    // sample beyond a bound or not a number at all, whatever the compiler assumes about
    // floating-point values, and the loops run on vectors. They compare as signed integers, which
    // SSE2 has.
    std::int32_t magnitudeBitsOf (float sample) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return (std::int32_t) (bits & 0x7fffffffu);
    }

    void replaceBeyondBoundWithSilence (float* samples, int numSamples) noexcept
    {
        const auto bound = magnitudeBitsOf (PendriftAudioProcessor::largestInputMagnitude);

        for (auto k = 0; k < numSamples; ++k)
            samples[k] = magnitudeBitsOf (samples[k]) > bound ? 0.0f : samples[k];
    }

    bool holdsNonFinite (const float* samples, int numSamples) noexcept
    {
        const auto largestFinite = magnitudeBitsOf (std::numeric_limits<float>::max());
        auto found = 0;

        for (auto k = 0; k < numSamples; ++k)
            found |= magnitudeBitsOf (samples[k]) > largestFinite ? 1 : 0;

        return found != 0;
    }

    void setTargetUnlessEqual (PendriftAudioProcessor::LinearSmoother& smoother, float target)
    {
        // A target a rounding error away from the present one must not restart the ramp; the
        // smoother itself only checks for exact equality.
        if (! juce::approximatelyEqual (target, smoother.getTargetValue()))
            smoother.setTargetValue (target);
    }
}

void PendriftAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    // An infinity, a NaN or a sample so large that the filters overflow on it would stay in the
    // filters, the lines and the feedback until the next preparation, and reach the output through
    // the dry signal at once: it counts as silence. The channels past the inputs are cleared next.
    for (auto channel = 0; channel < juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels()); ++channel)
        replaceBeyondBoundWithSilence (buffer.getWritePointer (channel), numSamples);

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto snapshot = readBlockSnapshot();
    setSmootherTargets (snapshot);
    const auto wobble = settleWobble (snapshot);
    const auto& unison = settledUnisonFor (snapshot);
    updateTailLength (snapshot, wobble, unison);

    // The dry store and the work buffers hold the block size given at preparation. A host that
    // sends more has the block worked through in runs of that size, each as a block of its own
    // with this block's settings.
    const auto longestRun = juce::jmax (1, (int) processSpec.maximumBlockSize);

    if (numSamples <= longestRun)
    {
        processRun (buffer, snapshot, wobble, unison);
    }
    else
    {
        for (auto start = 0; start < numSamples; start += longestRun)
        {
            juce::AudioBuffer<float> run (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                          juce::jmin (longestRun, numSamples - start));
            processRun (run, snapshot, wobble, unison);
        }
    }

    // The input stage keeps out what would overflow, so this is the last resort against a fault
    // nothing else caught: a NaN in a filter or a line would otherwise stay there until the next
    // preparation. The block goes silent and the chain starts again from silence.
    auto isFinite = true;

    for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
        isFinite = isFinite && ! holdsNonFinite (buffer.getReadPointer (channel), numSamples);

    if (! isFinite)
    {
        clearSignalMemory();
        buffer.clear();
    }
}

void PendriftAudioProcessor::processRun (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot,
                                         const WobbleSettings& wobble, const UnisonSettings& unison)
{
    // The dry signal is the block as it came in, before any filtering or delay.
    dryWetMixer.pushDrySamples (juce::dsp::AudioBlock<float> (buffer));

    applyFocusFilters (buffer, snapshot);
    applyPreDelay (buffer);

    runEngines (buffer, snapshot, wobble, unison);

    blendEngines (buffer);
    mixWithDry (buffer, snapshot);
    applyWidth (buffer);
    applyMonoSafe (buffer, snapshot);
}

PendriftAudioProcessor::BlockSnapshot PendriftAudioProcessor::readBlockSnapshot() const
{
    const auto value = [this] (size_t i)
    {
        const auto v = parameterValues[i]->load();
        return std::isfinite (v) ? v : parameterFallbacks[i];
    };
    const auto index = [&value] (size_t i, int last) { return juce::jlimit (0, last, (int) value (i)); };
    const auto isOn = [&value] (size_t i) { return value (i) > 0.5f; };

    constexpr auto lastEra = 2, lastShape = 2, lastVoices = 4, lastDistribution = 2;

    BlockSnapshot snapshot {};
    snapshot.blend = value (indexOf<ParamIDs::blend>());
    snapshot.rate = value (indexOf<ParamIDs::wobbleRate>());
    snapshot.depth = value (indexOf<ParamIDs::wobbleDepth>());
    snapshot.eraIndex = index (indexOf<ParamIDs::wobbleEra>(), lastEra);
    snapshot.shapeIndex = index (indexOf<ParamIDs::wobbleShape>(), lastShape);
    snapshot.syncOn = isOn (indexOf<ParamIDs::wobbleSync>());
    snapshot.detune = value (indexOf<ParamIDs::unisonDetune>());
    snapshot.voicesIndex = index (indexOf<ParamIDs::unisonVoices>(), lastVoices);
    snapshot.distributionIndex = index (indexOf<ParamIDs::unisonDist>(), lastDistribution);
    snapshot.spread = value (indexOf<ParamIDs::unisonSpread>());
    snapshot.width = value (indexOf<ParamIDs::width>());
    snapshot.monoSafeOn = isOn (indexOf<ParamIDs::monoSafe>());
    snapshot.preDelayTime = value (indexOf<ParamIDs::delay>());
    snapshot.feedback = value (indexOf<ParamIDs::feedback>());
    snapshot.focusLow = value (indexOf<ParamIDs::focusLow>());
    snapshot.focusHigh = value (indexOf<ParamIDs::focusHigh>());
    snapshot.wetProportion = value (indexOf<ParamIDs::mix>()) / 100.0f;
    return snapshot;
}

void PendriftAudioProcessor::setSmootherTargets (const BlockSnapshot& snapshot)
{
    setTargetUnlessEqual (blendSmoothed, snapshot.blend);
    setTargetUnlessEqual (widthSmoothed, snapshot.monoSafeOn ? 0.0f : snapshot.width);
    setTargetUnlessEqual (delaySmoothed, snapshot.preDelayTime);
    setTargetUnlessEqual (feedbackSmoothed, snapshot.feedback);
}

void PendriftAudioProcessor::applyFocusFilters (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
{
    const auto highPassTarget = snapshot.focusLow;
    const auto lowPassTarget = juce::jmin (snapshot.focusHigh, (float) (currentSampleRate * lowPassCornerLimit));
    const auto numSamples = buffer.getNumSamples();

    // Prepared filters hold silence, so the first block after a preparation starts on the settings.
    if (focusDesign.sampleRate != currentSampleRate)
    {
        highPassGlide.jumpTo (highPassTarget);
        lowPassGlide.jumpTo (lowPassTarget);
    }

    // Corners at their settings: one design serves the whole block, as it always has. The time to
    // the next step runs on, so that settings that move on by less than a step every few samples
    // are still followed no faster than the glide.
    if (highPassGlide.isAt (highPassTarget) && lowPassGlide.isAt (lowPassTarget))
    {
        samplesToFocusRefresh = juce::jmax (0, samplesToFocusRefresh - numSamples);
        designFocusFilters (highPassTarget, lowPassTarget);
        runFocusFilters (buffer, 0, numSamples);
        return;
    }

    // On the way, each design serves its stretch of samples, which may run on into the next block.
    for (auto start = 0; start < numSamples;)
    {
        if (samplesToFocusRefresh == 0)
        {
            designFocusFilters (highPassGlide.stepTowards (highPassTarget), lowPassGlide.stepTowards (lowPassTarget));
            samplesToFocusRefresh = focusRefreshInterval;
        }

        const auto length = juce::jmin (samplesToFocusRefresh, numSamples - start);
        runFocusFilters (buffer, start, length);
        start += length;
        samplesToFocusRefresh -= length;
    }
}

void PendriftAudioProcessor::designFocusFilters (float highPassCorner, float lowPassCorner)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    // Designed into coefficient sets of their own, which keeps the audio thread free of the
    // allocation a new set would need; the filters' state carries on across the change.
    // A design depends on nothing but its corner and the rate, so it is worked out again only when
    // one of them has moved.
    const auto sameRate = focusDesign.sampleRate == currentSampleRate;

    if (! sameRate || focusDesign.highPassCorner != highPassCorner)
    {
        focusHighPassDesign = Design::makeHighPass (currentSampleRate, highPassCorner);

        for (auto* filter : { &focusHighPassLeft, &focusHighPassRight })
            filter->setCoefficients (focusHighPassDesign.getRawCoefficients());
    }

    if (! sameRate || focusDesign.lowPassCorner != lowPassCorner)
    {
        focusLowPassDesign = Design::makeLowPass (currentSampleRate, lowPassCorner);

        for (auto* filter : { &focusLowPassLeft, &focusLowPassRight })
            filter->setCoefficients (focusLowPassDesign.getRawCoefficients());
    }

    focusDesign = { currentSampleRate, highPassCorner, lowPassCorner };
}

void PendriftAudioProcessor::runFocusFilters (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // Both channels in one loop, with the filters in locals: their four recursions overlap.
    auto highPassLeft = focusHighPassLeft, lowPassLeft = focusLowPassLeft;
    auto highPassRight = focusHighPassRight, lowPassRight = focusLowPassRight;

    if (buffer.getNumChannels() > 1)
    {
        auto* left = buffer.getWritePointer (0, start);
        auto* right = buffer.getWritePointer (1, start);

        for (auto k = 0; k < numSamples; ++k)
        {
            left[k] = lowPassLeft.processSample (highPassLeft.processSample (left[k]));
            right[k] = lowPassRight.processSample (highPassRight.processSample (right[k]));
        }
    }
    else if (buffer.getNumChannels() > 0)
    {
        auto* left = buffer.getWritePointer (0, start);

        for (auto k = 0; k < numSamples; ++k)
            left[k] = lowPassLeft.processSample (highPassLeft.processSample (left[k]));
    }

    focusHighPassLeft = highPassLeft;
    focusLowPassLeft = lowPassLeft;
    focusHighPassRight = highPassRight;
    focusLowPassRight = lowPassRight;
}

void PendriftAudioProcessor::applyPreDelay (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), numEngineChannels);
    PreDelayLine* const lines[] = { &preDelayLeft, &preDelayRight };
    const auto isActive = delaySmoothed.getCurrentValue() > preDelayGateMilliseconds
                          || feedbackSmoothed.getCurrentValue() / 100.0f > feedbackGateAmount;

    if (! isActive)
    {
        delaySmoothed.skip (numSamples);
        feedbackSmoothed.skip (numSamples);

        // The lines go on taking the input as a running stage without feedback would, so that
        // the stage starts again on the recent input, not on what it held when it stopped.
        for (auto channel = 0; channel < numChannels; ++channel)
            lines[channel]->feed (buffer.getReadPointer (channel), numSamples);

        return;
    }

    const auto sampleRate = (float) currentSampleRate;
    const auto maximumDelay = (float) preDelayLeft.getMaximumDelayInSamples();

    // Longer than the line's maximum would read past it; the line then holds its longest delay.
    const auto tapsFor = [sampleRate, maximumDelay] (float time)
    {
        return LagrangeTaps::at (juce::jlimit (0.0f, maximumDelay, time / 1000.0f * sampleRate));
    };

    // Reading before writing makes the output the delayed signal alone, with the repeats fed back
    // into the line.
    if (! delaySmoothed.isSmoothing() && ! feedbackSmoothed.isSmoothing())
    {
        // Nothing ramps: one delay and one gain serve the whole block.
        const auto taps = tapsFor (delaySmoothed.getCurrentValue());
        const auto gain = feedbackSmoothed.getCurrentValue() / 100.0f;

        for (auto channel = 0; channel < numChannels; ++channel)
            lines[channel]->processRun (buffer.getWritePointer (channel), numSamples, taps, gain);

        return;
    }

    float* samples[] = { nullptr, nullptr };

    for (auto channel = 0; channel < numChannels; ++channel)
        samples[channel] = buffer.getWritePointer (channel);

    for (auto k = 0; k < numSamples; ++k)
    {
        const auto taps = tapsFor (delaySmoothed.getNextValue());
        const auto gain = feedbackSmoothed.getNextValue() / 100.0f;

        for (auto channel = 0; channel < numChannels; ++channel)
            samples[channel][k] = lines[channel]->process (samples[channel][k], taps, gain);
    }
}

void PendriftAudioProcessor::runEngines (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot,
                                         const WobbleSettings& wobble, const UnisonSettings& unison)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto engineChannels = juce::jmin (numChannels, numEngineChannels);

    // The work buffers take the block's shape; channels the engines leave alone carry the input on
    // the wobble side and silence on the unison side.
    for (auto* work : { &wobbleBuffer, &unisonBuffer })
        work->setSize (numChannels, numSamples, false, false, true);

    for (auto channel = engineChannels; channel < numChannels; ++channel)
    {
        wobbleBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);
        unisonBuffer.clear (channel, 0, numSamples);
    }

    DelayHistory* const inputs[] = { &engineInputLeft, &engineInputRight };

    for (auto start = 0; start < numSamples; start += engineRun)
    {
        const auto length = juce::jmin (engineRun, numSamples - start);
        const auto firstPosition = engineInputLeft.getWritePosition();

        for (auto channel = 0; channel < engineChannels; ++channel)
            inputs[channel]->write (buffer.getReadPointer (channel, start), length);

        runWobbleEngine (start, length, firstPosition, snapshot, wobble);
        runUnisonEngine (start, length, firstPosition, unison);
    }

    // The sum of the voices is soft-clipped.
    for (auto channel = 0; channel < engineChannels; ++channel)
        VectorMaths::tanhOfScaled (unisonBuffer.getWritePointer (channel), numSamples, unison.voiceScale);
}
