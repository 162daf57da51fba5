#include "processor/PendriftAudioProcessor.h"

namespace
{
    /** JUCE 7 resets a parameter that the restored tree has no child for to its default. A state
        saved before a parameter existed, or edited by hand, should leave such a parameter as it is,
        so it gets a child holding its current value, appended where the tree itself would add it. */
    void addMissingParameterChildren (juce::ValueTree& restored, const juce::AudioProcessor& processor)
    {
        std::vector<const juce::RangedAudioParameter*> parameters;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
                parameters.push_back (ranged);

        std::sort (parameters.begin(), parameters.end(), [] (auto* a, auto* b)
                   { return a->getParameterID() < b->getParameterID(); });

        for (auto* parameter : parameters)
        {
            const auto& id = parameter->getParameterID();

            if (restored.getChildWithProperty ("id", id).isValid())
                continue;

            juce::ValueTree child { "PARAM" };
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
            restored.appendChild (child, nullptr);
        }
    }
}

void PendriftAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = presetManager.createStateXml())
        copyXmlToBinary (*xml, destData);
}

void PendriftAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The tag comparison ignores case, so a state saved with the tag spelt otherwise still restores.
    if (xml->hasTagName (apvts.state.getType()))
    {
        auto restored = juce::ValueTree::fromXml (*xml);
        addMissingParameterChildren (restored, *this);
        apvts.replaceState (restored);
    }

    if (presetManager.setCustomState)
        if (const auto* customState = xml->getChildByName ("CustomState"))
            if (const auto text = customState->getStringAttribute ("data"); text.isNotEmpty())
                presetManager.setCustomState (juce::JSON::parse (text));

    // Any document names a preset, even one whose parameters were not taken; an unnamed one is "Default".
    presetManager.setCurrentPresetName (xml->getStringAttribute ("currentPreset", "Default"));
}
