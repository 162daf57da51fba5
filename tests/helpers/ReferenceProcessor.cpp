#include "helpers/ReferenceProcessor.h"
#include "processor/ParamIDs.h"

namespace
{
    // The engines swing around 50 ms by at most a few milliseconds; 60 ms leaves room for the
    // interpolator's neighbouring samples.
    constexpr double engineLineSeconds = 0.06;
    constexpr double preDelayLineSeconds = 0.05;
    constexpr double smootherRampSeconds = 0.05;
    constexpr float initialWetProportion = 0.5f;

    void prepareDelayLine (ReferenceProcessor::DelayLine& line, const juce::dsp::ProcessSpec& spec, int maximumDelay)
    {
        line.prepare (spec);
        line.setMaximumDelayInSamples (maximumDelay);
        line.reset();
    }

    void prepareFilter (juce::dsp::IIR::Filter<float>& filter, const juce::dsp::ProcessSpec& spec)
    {
        // A filter whose coefficients change order clears and reallocates its state on the next
        // sample. The block path designs second-order sets, so a filter still holding its
        // first-order pass-through gets a second-order one here, outside the audio thread.
        constexpr size_t designedOrder = 2;

        if (filter.coefficients->getFilterOrder() != designedOrder)
            *filter.coefficients = std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

        filter.prepare (spec);
        filter.reset();
    }
}

ReferenceProcessor::ReferenceProcessor (PendriftAudioProcessor& parametersAndPlayHead) : source (parametersAndPlayHead) {}

void ReferenceProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = source.getTotalNumOutputChannels();

    currentSampleRate = sampleRate;
    processSpec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    const auto engineMaximum = (int) (sampleRate * engineLineSeconds);
    prepareDelayLine (wobbleDelayLeft, processSpec, engineMaximum);
    prepareDelayLine (wobbleDelayRight, processSpec, engineMaximum);

    for (size_t voice = 0; voice < (size_t) maxVoices; ++voice)
    {
        prepareDelayLine (unisonDelaysLeft[voice], processSpec, engineMaximum);
        prepareDelayLine (unisonDelaysRight[voice], processSpec, engineMaximum);
    }

    for (auto* filter : { &focusHighPassLeft, &focusHighPassRight, &focusLowPassLeft, &focusLowPassRight })
        prepareFilter (*filter, processSpec);

    focusCorners.reset();
    focusRefreshInterval = PendriftAudioProcessor::focusRefreshIntervalAt (sampleRate);
    glideUp = (float) std::exp2 (PendriftAudioProcessor::focusGlideOctavesPerSecond * focusRefreshInterval / sampleRate);
    glideDown = 1.0f / glideUp;
    samplesToFocusRefresh = 0;

    dryWetMixer.prepare (processSpec);
    dryWetMixer.setWetMixProportion (initialWetProportion);
    dryWetMixer.reset();

    // Read before it is written, a line holds two samples more than its longest delay: the reads at
    // the shortest delays reach the oldest of them. JUCE's line holds one more than its maximum.
    preDelayMaximum = (int) (sampleRate * preDelayLineSeconds);
    prepareDelayLine (preDelayLeft, processSpec, preDelayMaximum + 1);
    prepareDelayLine (preDelayRight, processSpec, preDelayMaximum + 1);

    for (auto* smoother : { &blendSmoothed, &widthSmoothed, &delaySmoothed, &feedbackSmoothed })
        smoother->reset (sampleRate, smootherRampSeconds);

    wobblePhase = 0.0f;
    randomWalkValue = 0.0f;

    // The voices' oscillators start evenly spread over one cycle.
    for (size_t voice = 0; voice < (size_t) maxVoices; ++voice)
        voicePhases[voice] = (float) voice / (float) maxVoices;

    for (auto& offset : voiceRandomOffsets)
        offset = 2.0f * random.nextFloat() - 1.0f;

    for (auto* work : { &wobbleBuffer, &unisonBuffer })
    {
        work->setSize (numChannels, samplesPerBlock);
        work->clear();
    }
}

namespace
{
    // Below these the pre-delay would neither delay nor repeat audibly, so it is left out.
    constexpr float preDelayGateMilliseconds = 0.1f;
    constexpr float feedbackGateAmount = 0.01f;

    void setTargetUnlessEqual (ReferenceProcessor::LinearSmoother& smoother, float target)
    {
        // A target a rounding error away from the present one must not restart the ramp; the
        // smoother itself only checks for exact equality.
        if (! juce::approximatelyEqual (target, smoother.getTargetValue()))
            smoother.setTargetValue (target);
    }
}

void ReferenceProcessor::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    for (auto channel = source.getTotalNumInputChannels(); channel < source.getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto snapshot = readBlockSnapshot();
    setSmootherTargets (snapshot);
    const auto wobble = settleWobble (snapshot);

    // The dry signal is the block as it came in, before any filtering or delay.
    dryWetMixer.pushDrySamples (juce::dsp::AudioBlock<float> (buffer));

    applyFocusFilters (buffer, snapshot);
    applyPreDelay (buffer);

    runWobbleEngine (buffer, snapshot, wobble);
    runUnisonEngine (buffer, snapshot);

    blendEngines (buffer);
    mixWithDry (buffer, snapshot);
    applyWidth (buffer);
    applyMonoSafe (buffer, snapshot);
}

ReferenceProcessor::BlockSnapshot ReferenceProcessor::readBlockSnapshot() const
{
    const auto value = [this] (const char* id) { return source.apvts.getRawParameterValue (id)->load(); };
    const auto index = [&value] (const char* id, int last) { return juce::jlimit (0, last, (int) value (id)); };
    const auto isOn = [&value] (const char* id) { return value (id) > 0.5f; };

    constexpr auto lastEra = 2, lastShape = 2, lastVoices = 4, lastDistribution = 2;

    BlockSnapshot snapshot {};
    snapshot.blend = value (ParamIDs::blend);
    snapshot.rate = value (ParamIDs::wobbleRate);
    snapshot.depth = value (ParamIDs::wobbleDepth);
    snapshot.eraIndex = index (ParamIDs::wobbleEra, lastEra);
    snapshot.shapeIndex = index (ParamIDs::wobbleShape, lastShape);
    snapshot.syncOn = isOn (ParamIDs::wobbleSync);
    snapshot.detune = value (ParamIDs::unisonDetune);
    snapshot.voicesIndex = index (ParamIDs::unisonVoices, lastVoices);
    snapshot.distributionIndex = index (ParamIDs::unisonDist, lastDistribution);
    snapshot.spread = value (ParamIDs::unisonSpread);
    snapshot.width = value (ParamIDs::width);
    snapshot.monoSafeOn = isOn (ParamIDs::monoSafe);
    snapshot.preDelayTime = value (ParamIDs::delay);
    snapshot.feedback = value (ParamIDs::feedback);
    snapshot.focusLow = value (ParamIDs::focusLow);
    snapshot.focusHigh = value (ParamIDs::focusHigh);
    snapshot.wetProportion = value (ParamIDs::mix) / 100.0f;
    return snapshot;
}

void ReferenceProcessor::setSmootherTargets (const BlockSnapshot& snapshot)
{
    setTargetUnlessEqual (blendSmoothed, snapshot.blend);
    setTargetUnlessEqual (widthSmoothed, snapshot.monoSafeOn ? 0.0f : snapshot.width);
    setTargetUnlessEqual (delaySmoothed, snapshot.preDelayTime);
    setTargetUnlessEqual (feedbackSmoothed, snapshot.feedback);
}

void ReferenceProcessor::applyFocusFilters (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
{
    const auto highPassTarget = snapshot.focusLow;
    const auto lowPassTarget = juce::jmin (snapshot.focusHigh,
                                           (float) (currentSampleRate * PendriftAudioProcessor::lowPassCornerLimit));

    if (! focusCorners)
        focusCorners = { highPassTarget, lowPassTarget };

    auto& [highPassCorner, lowPassCorner] = *focusCorners;

    // A corner steps towards its setting by a fixed factor at each refresh, and lands on it.
    const auto glide = [this] (float corner, float target)
    {
        if (target > corner)
            return juce::jmin (target, corner * glideUp);

        if (target < corner)
            return juce::jmax (target, corner * glideDown);

        return corner;
    };

    // Both corners at their settings: the block runs on one design. Held or not, a step comes at
    // most once in a refresh interval.
    const auto isHeld = highPassCorner == highPassTarget && lowPassCorner == lowPassTarget;

    if (isHeld)
        designFocusFilters (highPassCorner, lowPassCorner);

    for (auto k = 0; k < buffer.getNumSamples(); ++k)
    {
        if (! isHeld && samplesToFocusRefresh == 0)
        {
            highPassCorner = glide (highPassCorner, highPassTarget);
            lowPassCorner = glide (lowPassCorner, lowPassTarget);
            designFocusFilters (highPassCorner, lowPassCorner);
            samplesToFocusRefresh = focusRefreshInterval;
        }

        if (samplesToFocusRefresh > 0)
            --samplesToFocusRefresh;

        if (buffer.getNumChannels() > 0)
            buffer.getWritePointer (0)[k] = focusLowPassLeft.processSample (focusHighPassLeft.processSample (buffer.getSample (0, k)));

        if (buffer.getNumChannels() > 1)
            buffer.getWritePointer (1)[k] = focusLowPassRight.processSample (focusHighPassRight.processSample (buffer.getSample (1, k)));
    }
}

void ReferenceProcessor::designFocusFilters (float highPassCorner, float lowPassCorner)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    // Designed into the filters' own coefficient sets, which keeps the audio thread free of the
    // allocation a new set would need; the filters' state carries on across the change.
    const auto highPass = Design::makeHighPass (currentSampleRate, highPassCorner);
    const auto lowPass = Design::makeLowPass (currentSampleRate, lowPassCorner);

    *focusHighPassLeft.coefficients = highPass;
    *focusHighPassRight.coefficients = highPass;
    *focusLowPassLeft.coefficients = lowPass;
    *focusLowPassRight.coefficients = lowPass;
}

void ReferenceProcessor::applyPreDelay (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto isActive = delaySmoothed.getCurrentValue() > preDelayGateMilliseconds
                          || feedbackSmoothed.getCurrentValue() / 100.0f > feedbackGateAmount;

    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    DelayLine* const lines[] = { &preDelayLeft, &preDelayRight };
    float* samples[] = { nullptr, nullptr };

    for (auto channel = 0; channel < numChannels; ++channel)
        samples[channel] = buffer.getWritePointer (channel);

    if (! isActive)
    {
        // Left out, the stage still writes its input as it would running with no feedback, and
        // drops what it reads: when it starts again its lines hold the recent input, never audio
        // from before the pause.
        for (auto k = 0; k < numSamples; ++k)
        {
            for (auto channel = 0; channel < numChannels; ++channel)
            {
                lines[channel]->popSample (0);
                lines[channel]->pushSample (0, samples[channel][k]);
            }
        }

        delaySmoothed.skip (numSamples);
        feedbackSmoothed.skip (numSamples);
        return;
    }

    const auto sampleRate = (float) currentSampleRate;

    for (auto k = 0; k < numSamples; ++k)
    {
        const auto time = delaySmoothed.getNextValue();
        const auto gain = feedbackSmoothed.getNextValue() / 100.0f;
        const auto delay = time / 1000.0f * sampleRate;

        for (auto channel = 0; channel < numChannels; ++channel)
        {
            auto& line = *lines[channel];

            // When 50 ms is not a whole number of samples the line holds its longest delay instead.
            line.setDelay (juce::jmin (delay, (float) preDelayMaximum));

            // Reading before writing makes the output the delayed signal alone, with the repeats
            // fed back into the line.
            auto& sample = samples[channel][k];
            const auto delayed = line.popSample (0);
            line.pushSample (0, sample + gain * delayed);
            sample = delayed;
        }
    }
}

namespace
{
    // Older tape machines wobble more: the era scales the depth and nothing else.
    constexpr std::array<float, 3> eraDepthMultipliers { 1.2f, 1.0f, 0.8f };

    constexpr float centsPerOctave = 1200.0f;

    // How far the random walk moves towards a fresh target each sample: slow enough to drift.
    constexpr float randomWalkStep = 0.0005f;

    enum Shape
    {
        sine = 0,
        triangle = 1,
        randomWalk = 2
    };

    float triangleAt (float phase)
    {
        if (phase < 0.25f)
            return 4.0f * phase;

        if (phase < 0.75f)
            return 2.0f - 4.0f * phase;

        return 4.0f * phase - 4.0f;
    }
}

ReferenceProcessor::WobbleSettings ReferenceProcessor::settleWobble (const BlockSnapshot& snapshot) const
{
    const auto cents = snapshot.depth * eraDepthMultipliers[(size_t) snapshot.eraIndex];
    const auto centreDelay = (float) currentSampleRate * centreDelaySeconds;
    const auto swing = (std::pow (2.0f, cents / centsPerOctave) - 1.0f) * centreDelay;

    return { chooseWobbleRate (snapshot), centreDelay, swing };
}

float ReferenceProcessor::chooseWobbleRate (const BlockSnapshot& snapshot) const
{
    if (! snapshot.syncOn)
        return snapshot.rate;

    auto tempo = PendriftAudioProcessor::fallbackTempo;

    if (auto* host = source.getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                tempo = juce::jlimit (PendriftAudioProcessor::slowestTempo, PendriftAudioProcessor::fastestTempo, *bpm);

    // Sixteenth notes down to whole notes, eighth-note triplets second; the triplet divisor is the
    // single-precision 0.333 widened, which puts it at about 3.003 per beat.
    const auto beatsPerSecond = tempo / 60.0;
    const std::array<float, 6> candidates { (float) (4.0 * beatsPerSecond),
                                            (float) (beatsPerSecond / (double) 0.333f),
                                            (float) (2.0 * beatsPerSecond),
                                            (float) beatsPerSecond,
                                            (float) (0.5 * beatsPerSecond),
                                            (float) (0.25 * beatsPerSecond) };

    // On a tie the earlier, faster candidate stays.
    auto nearest = candidates[0];
    auto nearestDistance = std::abs (candidates[0] - snapshot.rate);

    for (size_t i = 1; i < candidates.size(); ++i)
    {
        const auto distance = std::abs (candidates[i] - snapshot.rate);

        if (distance < nearestDistance)
        {
            nearest = candidates[i];
            nearestDistance = distance;
        }
    }

    return nearest;
}

void ReferenceProcessor::runWobbleEngine (const juce::AudioBuffer<float>& buffer,
                                              const BlockSnapshot& snapshot,
                                              const WobbleSettings& settings)
{
    wobbleBuffer.makeCopyOf (buffer, true);

    const auto numChannels = juce::jmin (wobbleBuffer.getNumChannels(), 2);
    DelayLine* const lines[] = { &wobbleDelayLeft, &wobbleDelayRight };
    float* samples[] = { nullptr, nullptr };

    for (auto channel = 0; channel < numChannels; ++channel)
        samples[channel] = wobbleBuffer.getWritePointer (channel);

    const auto phaseStep = settings.rate / (float) currentSampleRate;

    for (auto k = 0; k < wobbleBuffer.getNumSamples(); ++k)
    {
        const auto phase = wobblePhase;
        auto value = 0.0f;

        switch (snapshot.shapeIndex)
        {
            case triangle:
                value = triangleAt (phase);
                break;

            case randomWalk:
            {
                const auto target = 2.0f * random.nextFloat() - 1.0f;
                randomWalkValue = randomWalkValue + (target - randomWalkValue) * randomWalkStep;
                value = randomWalkValue;
                break;
            }

            case sine:
            default:
                value = std::sin (juce::MathConstants<float>::twoPi * phase);
                break;
        }

        wobblePhase = phase + phaseStep;

        if (wobblePhase >= 1.0f)
            wobblePhase -= 1.0f;

        const auto delay = value * settings.swing + settings.centreDelay;

        // Writing before reading: a delay of d samples returns the signal of d samples earlier.
        for (auto channel = 0; channel < numChannels; ++channel)
        {
            auto& line = *lines[channel];
            line.setDelay (delay);
            line.pushSample (0, samples[channel][k]);
            samples[channel][k] = line.popSample (0);
        }
    }
}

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

void ReferenceProcessor::runUnisonEngine (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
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

    // The voices beyond the count keep their phases, and their lines go on taking the input, so
    // that a voice that comes back reads the recent input, never audio from before it stopped.
    for (auto voice = numVoices; voice < maxVoices; ++voice)
    {
        DelayLine* const lines[] = { &unisonDelaysLeft[(size_t) voice], &unisonDelaysRight[(size_t) voice] };

        for (auto k = 0; k < numSamples; ++k)
        {
            for (auto channel = 0; channel < numChannels; ++channel)
            {
                lines[channel]->pushSample (0, inputs[channel][k]);
                lines[channel]->popSample (0);
            }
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

void ReferenceProcessor::blendEngines (juce::AudioBuffer<float>& buffer)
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

void ReferenceProcessor::mixWithDry (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
{
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, snapshot.wetProportion));
    dryWetMixer.mixWetSamples (juce::dsp::AudioBlock<float> (buffer));
}

void ReferenceProcessor::applyWidth (juce::AudioBuffer<float>& buffer)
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

void ReferenceProcessor::applyMonoSafe (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot)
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

