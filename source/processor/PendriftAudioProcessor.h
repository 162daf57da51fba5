#pragma once

#include "presets/TolvanePresetManager.h"

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

/** The plug-in's audio processor: two stereo buses, the 18 parameters, the preset manager and the
    whole signal chain. Its operations are spread over one source file per stage. */
class PendriftAudioProcessor : public juce::AudioProcessor
{
public:
    PendriftAudioProcessor();
    ~PendriftAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The six built-in presets, in the order their files are written. */
    static std::vector<FactoryPreset> createFactoryPresets();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The document of a state block as getXmlFromBinary reads it, or null when the block holds none.
        The text ends at its first zero byte; text that StateXmlScan does not admit, and a preset name
        longer than any this plug-in writes, count as no document. */
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    static constexpr int maxVoices = 7;

    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    juce::AudioProcessorValueTreeState apvts;
    TolvanePresetManager presetManager;

private:
    /** Where the wobble and every unison voice sit when unmodulated; they swing around it. */
    static constexpr float centreDelaySeconds = 0.05f;

    juce::dsp::ProcessSpec processSpec {};

    DelayLine wobbleDelayLeft;
    DelayLine wobbleDelayRight;
    std::array<DelayLine, maxVoices> unisonDelaysLeft;
    std::array<DelayLine, maxVoices> unisonDelaysRight;

    juce::dsp::IIR::Filter<float> focusHighPassLeft;
    juce::dsp::IIR::Filter<float> focusHighPassRight;
    juce::dsp::IIR::Filter<float> focusLowPassLeft;
    juce::dsp::IIR::Filter<float> focusLowPassRight;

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

    LinearSmoother blendSmoothed;
    LinearSmoother widthSmoothed;
    LinearSmoother delaySmoothed;
    LinearSmoother feedbackSmoothed;

    /** Every parameter value one block uses, read once at its start. */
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

    /** The wobble oscillator's rate and the delay it swings around, settled once per block. */
    struct WobbleSettings
    {
        float rate;
        float centreDelay;
        float swing;
    };

    BlockSnapshot readBlockSnapshot() const;
    void setSmootherTargets (const BlockSnapshot& snapshot);
    void applyFocusFilters (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);
    void applyPreDelay (juce::AudioBuffer<float>& buffer);

    WobbleSettings settleWobble (const BlockSnapshot& snapshot) const;
    float chooseWobbleRate (const BlockSnapshot& snapshot) const;
    void runWobbleEngine (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot, const WobbleSettings& settings);

    void runUnisonEngine (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);

    void blendEngines (juce::AudioBuffer<float>& buffer);
    void mixWithDry (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);
    void applyWidth (juce::AudioBuffer<float>& buffer);
    void applyMonoSafe (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);

    friend struct PendriftAudioProcessorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendriftAudioProcessor)
};
