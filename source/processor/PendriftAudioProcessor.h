#pragma once

#include "presets/TolvanePresetManager.h"
#include "processor/Biquad.h"
#include "processor/CornerGlide.h"
#include "processor/DelayHistory.h"
#include "processor/ParamIDs.h"
#include "processor/PreDelayLine.h"

#include <array>
#include <atomic>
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
        The text ends at its first zero byte; text that StateXmlScan does not admit counts as no
        document. A preset name that is the only fault (one that the scan refuses, or one longer than
        any this plug-in writes) is left out of the document instead. */
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    static constexpr int maxVoices = 7;

    /** Input samples of greater magnitude count as silence, as infinities and NaNs do. No real
        signal comes near it, and it leaves a factor of 3e8 below the largest float: the filters,
        the pre-delay's repeats, the sums of the voices and the width matrix together raise a
        signal some thousand times at most, and automation takes it no further than the settings
        it moves between. */
    static constexpr float largestInputMagnitude = 1.0e30f;

    /** A moved focus corner glides to its new setting at this speed, in the log domain: the
        wider range, 20 to 500 Hz, takes 23 ms from end to end, quick enough to sound like the
        move a host's automation draws, slow enough that a corner driven to and fro as fast as it
        goes leaves the output within 1 dB of its peak at either end. */
    static constexpr double focusGlideOctavesPerSecond = 200.0;

    /** While a corner glides, its filters are designed anew this many times a second, each time a
        step of the glide further on: about 1/12 octave at a time, whatever the rate. */
    static constexpr double focusRefreshesPerSecond = 2400.0;

    /** How many samples one design of a glide serves at a sample rate: 20 at 48 kHz. */
    static int focusRefreshIntervalAt (double sampleRate)
    {
        return juce::jmax (1, juce::roundToInt (sampleRate / focusRefreshesPerSecond));
    }

    /** The low-pass corner stays at or below this share of the sample rate: the share of the
        highest corner, 20 kHz, at 44.1 kHz. Nearer half the rate the design's poles crowd z = -1,
        where the smallest change of its coefficients moves them a long way; no rate is given a
        design less well conditioned than the one the highest corner has always had at 44.1 kHz,
        and from 44.1 kHz up every corner is designed as it is set. */
    static constexpr double lowPassCornerLimit = 20000.0 / 44100.0;

    /** The tempo a block takes when the host gives none, or one that is not a positive number. */
    static constexpr double fallbackTempo = 120.0;

    /** A host's tempo is held within these bounds, in beats per minute. */
    static constexpr double slowestTempo = 1.0;
    static constexpr double fastestTempo = 1000.0;

    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    juce::AudioProcessorValueTreeState apvts;
    TolvanePresetManager presetManager;

private:
    /** Where the wobble and every unison voice sit when unmodulated; they swing around it. */
    static constexpr float centreDelaySeconds = 0.05f;

    /** Below both of these the pre-delay would neither delay nor repeat audibly, so it is left out. */
    static constexpr float preDelayGateMilliseconds = 0.1f;
    static constexpr float feedbackGateAmount = 0.01f;

    /** Each parameter's value in the tree, in the order of ParamIDs::all, looked up once. */
    std::array<const std::atomic<float>*, std::size (ParamIDs::all)> parameterValues {};

    /** Each parameter's default plain value, in the same order: what a block uses in place of a value
        that is not a finite number, which a host's automation can still set. */
    std::array<float, std::size (ParamIDs::all)> parameterFallbacks {};

    juce::dsp::ProcessSpec processSpec {};

    /** The input of both engines, channel 0 and channel 1: the wobble and every unison voice read
        the same signal, each at its own delay. Storage only for the channels the chain processes. */
    DelayHistory engineInputLeft;
    DelayHistory engineInputRight;
    int engineMaximumDelay = 0;
    int numEngineChannels = 0;

    Biquad focusHighPassLeft;
    Biquad focusHighPassRight;
    Biquad focusLowPassLeft;
    Biquad focusLowPassRight;

    /** The block's two designs, normalised by JUCE's own coefficient sets; they start as
        second-order sets, so a new design is copied in place without allocating. */
    juce::dsp::IIR::Coefficients<float> focusHighPassDesign { std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } };
    juce::dsp::IIR::Coefficients<float> focusLowPassDesign { std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } };

    /** The corners and rate the focus filters were last designed for; preparation forgets them. */
    struct FocusDesign
    {
        double sampleRate = 0.0;
        float highPassCorner = 0.0f, lowPassCorner = 0.0f;
    };

    FocusDesign focusDesign;

    /** Where the corners stand on their way to the settings, and how many samples the present
        design of a glide has still to serve. */
    CornerGlide highPassGlide;
    CornerGlide lowPassGlide;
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

    PreDelayLine preDelayLeft;
    PreDelayLine preDelayRight;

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

    /** The engines work through a block in runs of this many samples: each run is written to the
        engines' input once, then read voice by voice. */
    static constexpr int engineRun = 64;

    /** The voices are worked out side by side, four to a vector: up to two vectors' worth. */
    static constexpr int voiceLanes = 8;

    /** What one run works out before it reads: the oscillator values of the wobble and of each
        voice, and where each voice reads with the fraction between its samples. The voices' arrays
        keep room for the lanes that the last frame's vectors write past the last voice. */
    struct EngineScratch
    {
        alignas (16) float voiceValues[engineRun * voiceLanes];
        alignas (16) float voiceFractions[engineRun * voiceLanes];
        alignas (16) int voicePositions[engineRun * voiceLanes];
        alignas (16) float values[engineRun];
    };

    EngineScratch scratch {};

    /** Silence in every filter and line, as after preparation; the oscillators, the voices' offsets
        and the smoothers go on as they were. The dry store needs nothing: each run reads all it
        writes. Neither allocates nor locks. */
    void clearSignalMemory() noexcept;

    BlockSnapshot readBlockSnapshot() const;
    void setSmootherTargets (const BlockSnapshot& snapshot);
    void applyFocusFilters (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);
    void designFocusFilters (float highPassCorner, float lowPassCorner);
    void runFocusFilters (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void applyPreDelay (juce::AudioBuffer<float>& buffer);

    /** The voices' pans, rates and swings, settled once per block. */
    struct UnisonSettings
    {
        int numVoices;
        float voiceScale, centreDelay, longestDelay;
        std::array<float, voiceLanes> phaseSteps, swings, leftGains, rightGains;
    };

    UnisonSettings settleUnison (const BlockSnapshot& snapshot) const;

    WobbleSettings settleWobble (const BlockSnapshot& snapshot) const;
    float chooseWobbleRate (const BlockSnapshot& snapshot) const;

    /** The chain from the dry capture on, over a stretch of at most the prepared block size. */
    void processRun (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot, const WobbleSettings& wobble,
                     const UnisonSettings& unison);
    void runEngines (const juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot, const WobbleSettings& wobble,
                     const UnisonSettings& unison);
    void runWobbleEngine (int start, int numSamples, int firstPosition, const BlockSnapshot& snapshot, const WobbleSettings& settings);


    /** The unison settings of an earlier block with what they were worked out from: a block with
        the same voice count, distribution, spread and detune takes them as they are. Preparation
        forgets them. */
    struct SettledUnison
    {
        int voicesIndex = -1, distributionIndex = -1;
        float spread = 0.0f, detune = 0.0f;
        UnisonSettings settings {};
    };

    SettledUnison settledUnison;
    const UnisonSettings& settledUnisonFor (const BlockSnapshot& snapshot);
    void runUnisonEngine (int start, int numSamples, int firstPosition, const UnisonSettings& settings);

    void blendEngines (juce::AudioBuffer<float>& buffer);
    void mixWithDry (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);
    void applyWidth (juce::AudioBuffer<float>& buffer);
    void applyMonoSafe (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot);

    /** Works out how long the output rings on after the input stops with these settings; the audio
        thread calls it once per block, so that getTailLengthSeconds follows the settings in use. */
    void updateTailLength (const BlockSnapshot& snapshot, const WobbleSettings& wobble, const UnisonSettings& unison);

    /** The same outside processing, at construction and preparation, from the parameters as they are. */
    void updateTailLengthFromParameters();

    std::atomic<double> tailLengthSeconds { 0.0 };

    friend struct PendriftAudioProcessorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendriftAudioProcessor)
};
