#include "processor/PendriftAudioProcessor.h"

#include <cstring>

namespace
{
    /** JUCE's own test lets through overlong and other ill-formed sequences that its XML reader
        then takes apart; well-formed UTF-8 is exactly what decodes and encodes back to itself. */
    bool isWellFormedUtf8 (const char* text, int size)
    {
        if (! juce::CharPointer_UTF8::isValidString (text, size))
            return false;

        const auto decoded = juce::String::fromUTF8 (text, size);
        return (int) decoded.getNumBytesAsUTF8() == size && std::memcmp (decoded.toRawUTF8(), text, (size_t) size) == 0;
    }

    /** XML forbids an element to repeat an attribute name, but JUCE's reader accepts it, and the
        parameter tree would then take one value while the parameter took the other. */
    bool repeatsAnAttribute (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            juce::StringArray names;

            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (! names.addIfNotAlreadyThere (element->getAttributeName (i)))
                    return true;

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }

        return false;
    }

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

std::unique_ptr<juce::XmlElement> PendriftAudioProcessor::readStateXml (const void* data, int sizeInBytes)
{
    // A host may hand back any bytes, and JUCE 7's XML reader has two faults that such bytes can
    // reach: it runs past the end of its text on a malformed UTF-8 sequence, and it loops for ever
    // on a processing instruction followed by text inside an element. Text with either is no state
    // this plug-in wrote, so it is refused before parsing.
    constexpr int headerSize = 8;

    if (data != nullptr && sizeInBytes > headerSize)
    {
        const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (declaredLength > 0)
        {
            const auto* text = static_cast<const char*> (data) + headerSize;
            const auto textSize = juce::jmin (sizeInBytes - headerSize, declaredLength);

            if (! isWellFormedUtf8 (text, textSize)
                || juce::String::fromUTF8 (text, textSize).fromFirstOccurrenceOf ("?>", false, false).contains ("<?"))
                return nullptr;
        }
    }

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && repeatsAnAttribute (*xml))
        return nullptr;

    return xml;
}

void PendriftAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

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
