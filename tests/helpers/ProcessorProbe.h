#pragma once

#include "processor/PendriftAudioProcessor.h"

#include <limits>

/** Access to the processor's private signal state, for tests: read-only, but for the random seed
    and the faults that a test puts into the chain's memory. */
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

    using Smoother = PendriftAudioProcessor::LinearSmoother;
    using Filter = Biquad;

    const Smoother& blendSmoothed() const { return processor.blendSmoothed; }
    const Smoother& widthSmoothed() const { return processor.widthSmoothed; }
    const Smoother& delaySmoothed() const { return processor.delaySmoothed; }
    const Smoother& feedbackSmoothed() const { return processor.feedbackSmoothed; }

    /** What the wobble and every unison voice read, for channel 0 or 1. */
    const DelayHistory& engineInput (int channel) const { return channel == 0 ? processor.engineInputLeft : processor.engineInputRight; }
    int engineLineMaximum() const { return processor.engineMaximumDelay; }
    const PreDelayLine& preDelay (int channel) const { return channel == 0 ? processor.preDelayLeft : processor.preDelayRight; }

    const Filter& focusHighPass (int channel) const { return channel == 0 ? processor.focusHighPassLeft : processor.focusHighPassRight; }
    const Filter& focusLowPass (int channel) const { return channel == 0 ? processor.focusLowPassLeft : processor.focusLowPassRight; }

    /** Where the focus corners stand on their glides, in Hz: the high-pass's, then the low-pass's. */
    std::pair<float, float> focusCorners() const { return { processor.highPassGlide.getCurrent(), processor.lowPassGlide.getCurrent() }; }

    /** The sum of the magnitudes of everything a delay line holds. */
    static float heldSignal (const DelayHistory& history)
    {
        auto sum = 0.0f;

        for (auto age = 1; age <= history.getCapacity(); ++age)
            sum += std::abs (history.sampleBefore (age));

        return sum;
    }

    static float heldSignal (const PreDelayLine& line) { return heldSignal (line.getHistory()); }

    /** What a filter still rings with: the answer of a copy of it to one silent sample. */
    static float ringing (Filter filter) { return filter.processSample (0.0f); }

    /** The wobble rate a block would run at for this snapshot rate and sync setting. */
    float wobbleRateFor (float rate, bool syncOn) const
    {
        PendriftAudioProcessor::BlockSnapshot snapshot {};
        snapshot.rate = rate;
        snapshot.syncOn = syncOn;
        return processor.chooseWobbleRate (snapshot);
    }

    /** The wobble's swing in samples, either side of its centre, for a depth and an era. */
    float wobbleSwingFor (float depth, int eraIndex) const
    {
        PendriftAudioProcessor::BlockSnapshot snapshot {};
        snapshot.depth = depth;
        snapshot.eraIndex = eraIndex;
        return processor.settleWobble (snapshot).swing;
    }

    juce::int64 randomSeed() const { return processor.random.getSeed(); }

    /** Puts the processor's random generator on a known sequence, so that a copy of the chain can
        draw the same offsets and random walk. */
    void setRandomSeed (juce::int64 seed) const { const_cast<PendriftAudioProcessor&> (processor).random.setSeed (seed); }
    const juce::dsp::ProcessSpec& processSpec() const { return processor.processSpec; }

    /** One place in the chain's memory where a fault could leave a NaN. */
    enum class Memory
    {
        focusHighPass,
        focusLowPass,
        preDelay,
        engineInput
    };

    /** Leaves a NaN in that place of channel 0 or 1, as a fault that the input stage cannot see would. */
    void poison (Memory memory, int channel) const
    {
        auto& p = const_cast<PendriftAudioProcessor&> (processor);
        const auto left = channel == 0;
        const auto nan = std::numeric_limits<float>::quiet_NaN();

        switch (memory)
        {
            case Memory::focusHighPass:
                (left ? p.focusHighPassLeft : p.focusHighPassRight).processSample (nan);
                break;
            case Memory::focusLowPass:
                (left ? p.focusLowPassLeft : p.focusLowPassRight).processSample (nan);
                break;
            case Memory::preDelay:
                (left ? p.preDelayLeft : p.preDelayRight).feed (&nan, 1);
                break;
            case Memory::engineInput:
                (left ? p.engineInputLeft : p.engineInputRight).push (nan);
                break;
        }
    }

    /** What the chain does to its memory when a block's output is not finite. */
    void clearSignalMemory() const { const_cast<PendriftAudioProcessor&> (processor).clearSignalMemory(); }

    const PendriftAudioProcessor& processor;
};
