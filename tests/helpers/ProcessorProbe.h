#pragma once

#include "processor/PendriftAudioProcessor.h"

/** Read-only access to the processor's private signal state, for tests. */
struct PendriftAudioProcessorProbe
{
    explicit PendriftAudioProcessorProbe (const PendriftAudioProcessor& p) : processor (p) {}

    double currentSampleRate() const { return processor.currentSampleRate; }
    float wobblePhase() const { return processor.wobblePhase; }
    float randomWalkValue() const { return processor.randomWalkValue; }
    const std::array<float, PendriftAudioProcessor::maxVoices>& voicePhases() const { return processor.voicePhases; }
    const std::array<float, PendriftAudioProcessor::maxVoices>& voiceRandomOffsets() const { return processor.voiceRandomOffsets; }
    const juce::AudioBuffer<float>& wobbleBuffer() const { return processor.wobbleBuffer; }
    const juce::AudioBuffer<float>& unisonBuffer() const { return processor.unisonBuffer; }

    using DelayLine = PendriftAudioProcessor::DelayLine;
    using Smoother = PendriftAudioProcessor::LinearSmoother;
    using Filter = juce::dsp::IIR::Filter<float>;

    const Smoother& blendSmoothed() const { return processor.blendSmoothed; }
    const Smoother& widthSmoothed() const { return processor.widthSmoothed; }
    const Smoother& delaySmoothed() const { return processor.delaySmoothed; }
    const Smoother& feedbackSmoothed() const { return processor.feedbackSmoothed; }

    const DelayLine& wobbleDelay (int channel) const { return channel == 0 ? processor.wobbleDelayLeft : processor.wobbleDelayRight; }
    const DelayLine& preDelay (int channel) const { return channel == 0 ? processor.preDelayLeft : processor.preDelayRight; }

    const DelayLine& unisonDelay (int channel, int voice) const
    {
        return (channel == 0 ? processor.unisonDelaysLeft : processor.unisonDelaysRight)[(size_t) voice];
    }

    const Filter& focusHighPass (int channel) const { return channel == 0 ? processor.focusHighPassLeft : processor.focusHighPassRight; }
    const Filter& focusLowPass (int channel) const { return channel == 0 ? processor.focusLowPassLeft : processor.focusLowPassRight; }

    /** The sum of the magnitudes of everything a delay line holds, read from a copy of it. */
    static float heldSignal (DelayLine line)
    {
        line.setDelay (0.0f);
        auto sum = 0.0f;

        for (auto i = 0; i <= line.getMaximumDelayInSamples(); ++i)
            sum += std::abs (line.popSample (0));

        return sum;
    }

    /** What a filter still rings with: its answer to one silent sample. This steps the filter. */
    static float ringing (const Filter& filter) { return const_cast<Filter&> (filter).processSample (0.0f); }

    /** The wobble rate a block would run at for this snapshot rate and sync setting. */
    float wobbleRateFor (float rate, bool syncOn) const
    {
        PendriftAudioProcessor::BlockSnapshot snapshot {};
        snapshot.rate = rate;
        snapshot.syncOn = syncOn;
        return processor.chooseWobbleRate (snapshot);
    }

    juce::int64 randomSeed() const { return processor.random.getSeed(); }

    /** Puts the processor's random generator on a known sequence, so that a copy of the chain can
        draw the same offsets and random walk. */
    void setRandomSeed (juce::int64 seed) const { const_cast<PendriftAudioProcessor&> (processor).random.setSeed (seed); }
    const juce::dsp::ProcessSpec& processSpec() const { return processor.processSpec; }

    const PendriftAudioProcessor& processor;
};
