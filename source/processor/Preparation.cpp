#include "processor/PendriftAudioProcessor.h"

void PendriftAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    processSpec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) getTotalNumOutputChannels() };
}

void PendriftAudioProcessor::releaseResources()
{
}
