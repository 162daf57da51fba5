#include "processor/PendriftAudioProcessor.h"

#include "editor/PendriftAudioProcessorEditor.h"

namespace
{
    const juce::String pluginName { "Pendrift" };

    // Hosts list the one program as a preset; it needs a name, and one that never changes, since
    // selecting it does nothing. The presets themselves live in the page's preset bar.
    const juce::String programName { "Pendrift" };
}

PendriftAudioProcessor::PendriftAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "Parameters", createParameterLayout())
    , presetManager (apvts, pluginName)
{
    for (size_t i = 0; i < parameterValues.size(); ++i)
    {
        parameterValues[i] = apvts.getRawParameterValue (ParamIDs::all[i]);
        const auto* parameter = apvts.getParameter (ParamIDs::all[i]);
        parameterFallbacks[i] = parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    presetManager.installFactoryPresets (createFactoryPresets());
    updateTailLengthFromParameters();
}

PendriftAudioProcessor::~PendriftAudioProcessor() = default;

const juce::String PendriftAudioProcessor::getName() const { return pluginName; }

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
const juce::String PendriftAudioProcessor::getProgramName (int) { return programName; }
void PendriftAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PendriftAudioProcessor();
}
