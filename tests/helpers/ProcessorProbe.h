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

    const PendriftAudioProcessor& processor;
};
