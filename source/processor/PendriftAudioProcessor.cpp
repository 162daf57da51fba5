/*
 * Constructs the processor with stereo buses, the parameter tree from createParameterLayout and a
 * preset manager over it, and answers the host's fixed queries: no MIDI, a single unnamed program,
 * and an editor built on this processor.
 */
#include "processor/PendriftAudioProcessor.h"

#include "editor/PendriftAudioProcessorEditor.h"

namespace
{
    const juce::String pluginName { "Pendrift" };
}

PendriftAudioProcessor::PendriftAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "Parameters", createParameterLayout())
    , presetManager (apvts, pluginName)
{
    // Looks each parameter up once, by its position in ParamIDs::all, so the audio thread reads
    // values without searching by ID; apvts is initialised before this body, so every ID is
    // already in the tree.
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = apvts.getRawParameterValue (ParamIDs::all[i]);

    // Runs after apvts and presetManager exist, since the preset manager was handed the tree.
    presetManager.installFactoryPresets (createFactoryPresets());
}

PendriftAudioProcessor::~PendriftAudioProcessor() = default;

const juce::String PendriftAudioProcessor::getName() const { return pluginName; }

double PendriftAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PendriftAudioProcessor::acceptsMidi() const { return false; }
bool PendriftAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* PendriftAudioProcessor::createEditor()
{
    return new PendriftAudioProcessorEditor (*this);
}

bool PendriftAudioProcessor::hasEditor() const { return true; }

int PendriftAudioProcessor::getNumPrograms() { return 1; }
int PendriftAudioProcessor::getCurrentProgram() { return 0; }
void PendriftAudioProcessor::setCurrentProgram (int) {}
const juce::String PendriftAudioProcessor::getProgramName (int) { return {}; }
void PendriftAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PendriftAudioProcessor();
}
