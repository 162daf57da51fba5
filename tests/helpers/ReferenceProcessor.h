#pragma once

#include "processor/PendriftAudioProcessor.h"

#include <array>
#include <optional>
#include <utility>

/** The signal chain written the plain way, one JUCE delay line per voice and channel and every
    step per sample, kept as the yardstick the product's chain is compared against sample by
    sample and timed beside. It reads the processor's parameters and play head, never changes it.

    Usage: ReferenceProcessor reference (processor); then the same seed on both before either is
    prepared: reference.setRandomSeed (s) and PendriftAudioProcessorProbe (processor).setRandomSeed (s);
    then reference.prepareToPlay (rate, maxBlock) and reference.process (buffer) beside the processor's. */
class ReferenceProcessor
{
public:
    explicit ReferenceProcessor (PendriftAudioProcessor& parametersAndPlayHead);

    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void process (juce::AudioBuffer<float>& buffer);

    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr int maxVoices = PendriftAudioProcessor::maxVoices;

    /** How far the product's output may lie from this chain's, sample by sample. */
    static constexpr float tolerance = 1.0e-6f;

private:
    static constexpr float centreDelaySeconds = 0.05f;

    PendriftAudioProcessor& source;

    juce::dsp::ProcessSpec processSpec {};

    DelayLine wobbleDelayLeft;
    DelayLine wobbleDelayRight;
    std::array<DelayLine, maxVoices> unisonDelaysLeft;
    std::array<DelayLine, maxVoices> unisonDelaysRight;

    juce::dsp::IIR::Filter<float> focusHighPassLeft;
    juce::dsp::IIR::Filter<float> focusHighPassRight;
    juce::dsp::IIR::Filter<float> focusLowPassLeft;
    juce::dsp::IIR::Filter<float> focusLowPassRight;

    /** Where the focus corners stand on their glides (none until the first block after a
        preparation), the factors of one step up and down, and the samples left before the next. */
    std::optional<std::pair<float, float>> focusCorners;
    float glideUp = 1.0f, glideDown = 1.0f;
    int focusRefreshInterval = 1;
    int samplesToFocusRefresh = 0;

    juce::dsp::DryWetMixer<float> dryWetMixer;

    juce::AudioBuffer<float> wobbleBuffer;
    juce::AudioBuffer<float> unisonBuffer;

    double currentSampleRate = 48000.0;
    float wobblePhase = 0.0f;
    float randomWalkValue = 0.0f;
    juce::Random random;
    std::array<float, maxVoices> voiceRandomOffsets {};
    std::array<float, maxVoices> voicePhases {};

    DelayLine preDelayLeft;
    DelayLine preDelayRight;
    int preDelayMaximum = 0;

    LinearSmoother blendSmoothed;
    LinearSmoother widthSmoothed;
    LinearSmoother delaySmoothed;
    LinearSmoother feedbackSmoothed;

    struct BlockSnapshot
    {
        float blend, rate, depth;
        int eraIndex, shapeIndex;
        bool syncOn;
        float detune;
        int voicesIndex, distributionIndex;
        float spread, width;
        bool monoSafeOn;
        float preDelayTime, feedback, focusLow, focusHigh, wetProportion;
    };

    struct WobbleSettings
    {
        float rate;
        float centreDelay;
        float swing;
    };

    BlockSnapshot readBlockSnapshot() const;
    void setSmootherTargets (const BlockSnapshot& snapshot);
    void applyFocusFilters (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);
    void designFocusFilters (float highPassCorner, float lowPassCorner);
    void applyPreDelay (juce::AudioBuffer<float>& buffer);

    WobbleSettings settleWobble (const BlockSnapshot& snapshot) const;
    float chooseWobbleRate (const BlockSnapshot& snapshot) const;
    void runWobbleEngine (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot, const WobbleSettings& settings);
    void runUnisonEngine (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);

    void blendEngines (juce::AudioBuffer<float>& buffer);
    void mixWithDry (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);
    void applyWidth (juce::AudioBuffer<float>& buffer);
    void applyMonoSafe (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);
};
