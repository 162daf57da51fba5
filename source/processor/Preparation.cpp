#include "processor/PendriftAudioProcessor.h"

namespace
{
    // The engines swing around 50 ms by at most a few milliseconds; 60 ms leaves room for the
    // interpolator's neighbouring samples.
    constexpr double engineLineSeconds = 0.06;
    constexpr double preDelayLineSeconds = 0.05;
    constexpr double smootherRampSeconds = 0.05;
    constexpr float initialWetProportion = 0.5f;

    // A read at the longest delay reaches this many samples beyond it.
    constexpr int lagrangeReach = 3;
}

void PendriftAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = getTotalNumOutputChannels();

    currentSampleRate = sampleRate;
    processSpec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    // The engines' input is written a run ahead of the reads, so it holds a run more than the
    // longest delay needs.
    engineMaximumDelay = (int) (sampleRate * engineLineSeconds);
    numEngineChannels = juce::jmin (numChannels, 2);
    DelayHistory* const engineInputs[] = { &engineInputLeft, &engineInputRight };

    for (auto channel = 0; channel < 2; ++channel)
    {
        if (channel < numEngineChannels)
            engineInputs[channel]->prepare (engineMaximumDelay + lagrangeReach + engineRun);
        else
            engineInputs[channel]->release();
    }

    // New voice offsets and perhaps a new rate: the settings worked out from the old ones go.
    focusDesign = {};
    settledUnison = {};

    // A glide moves as fast and in steps of much the same size at every rate.
    focusRefreshInterval = focusRefreshIntervalAt (sampleRate);
    const auto glideStepRatio = (float) std::exp2 (focusGlideOctavesPerSecond * focusRefreshInterval / sampleRate);

    for (auto* glide : { &highPassGlide, &lowPassGlide })
        glide->setStepRatio (glideStepRatio);

    samplesToFocusRefresh = 0;

    dryWetMixer.prepare (processSpec);
    dryWetMixer.setWetMixProportion (initialWetProportion);
    dryWetMixer.reset();

    PreDelayLine* const preDelays[] = { &preDelayLeft, &preDelayRight };

    for (auto channel = 0; channel < 2; ++channel)
    {
        if (channel < numEngineChannels)
            preDelays[channel]->prepare ((int) (sampleRate * preDelayLineSeconds));
        else
            preDelays[channel]->release();
    }

    clearSignalMemory();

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

    // Hosts often ask for the tail right after activation, before the first block.
    updateTailLengthFromParameters();
}

void PendriftAudioProcessor::clearSignalMemory() noexcept
{
    for (auto* filter : { &focusHighPassLeft, &focusHighPassRight, &focusLowPassLeft, &focusLowPassRight })
        filter->reset();

    for (auto* line : { &preDelayLeft, &preDelayRight })
        line->reset();

    for (auto* history : { &engineInputLeft, &engineInputRight })
        history->reset();
}

void PendriftAudioProcessor::releaseResources()
{
    for (auto* work : { &wobbleBuffer, &unisonBuffer })
        if (work->getNumChannels() != 0 || work->getNumSamples() != 0)
            work->setSize (0, 0);
}

bool PendriftAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The dry store and the work buffers are sized for the output channels when the processor is
    // prepared; a block never carries more channels than that as long as the input has no more
    // channels than the output.
    const auto outputs = layouts.getMainOutputChannels();
    return outputs > 0 && layouts.getMainInputChannels() <= outputs;
}
