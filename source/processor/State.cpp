#include "processor/PendriftAudioProcessor.h"

#include "presets/BoundedJson.h"
#include "presets/StateXmlScan.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
    // Every state a save writes must read back, yet a save writes more than it read: escapes can
    // make a restored text several times longer, and the preset name and the values the parameters
    // refresh may grow. So a state is only taken when the largest save it can lead to fits the
    // limit, counting the name and those values at the most they can take. A preset operation names
    // a preset after a file (at most 255 bytes, six times that escaped); a value is a float.
    constexpr size_t maximumWrittenNameBytes = 4096;
    constexpr size_t maximumWrittenValueBytes = 48;
    constexpr size_t declarationBytes = 64;

    const juce::Identifier currentPresetAttribute { "currentPreset" };
    const juce::Identifier idProperty { "id" }, valueProperty { "value" };

    size_t writtenSize (const juce::ValueTree& tree)
    {
        return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8();
    }

    size_t writtenNameSize (const juce::String& name)
    {
        return writtenSize (juce::ValueTree ("a").setProperty (currentPresetAttribute, name, nullptr));
    }

    /** The text a save of this restored tree can come to, whatever the parameters and the preset
        name do later; a save of the save comes to the same, so it reads back too. */
    size_t largestSavedSize (const juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& apvts)
    {
        auto measured = restored.createCopy();
        measured.removeProperty (currentPresetAttribute, nullptr);

        // The framework writes each value into the last child that names its parameter.
        juce::StringArray written;

        for (int i = measured.getNumChildren(); --i >= 0;)
        {
            auto child = measured.getChild (i);
            const auto id = child[idProperty].toString();

            if (apvts.getParameter (id) != nullptr && written.addIfNotAlreadyThere (id))
                child.removeProperty (valueProperty, nullptr);
        }

        return declarationBytes + writtenSize (measured) + maximumWrittenNameBytes
               + (size_t) written.size() * maximumWrittenValueBytes;
    }

    /** Whether a restored value (text, as every property read from XML is) is a number and nothing else,
        one that the parameter can take as a float. NaN and infinities would reach the signal chain, and
        the framework's own reading turns text it does not understand into 0. */
    bool isFiniteNumber (const juce::var& value)
    {
        if (! value.isString())
            return false;

        const auto text = value.toString().trim();
        const auto* begin = text.toRawUTF8();
        const auto* end = begin + text.getNumBytesAsUTF8();

        if (begin != end && *begin == '+')
            ++begin;

        double number = 0.0;
        const auto [last, error] = std::from_chars (begin, end, number);

        return begin != end && error == std::errc() && last == end
               && std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max();
    }

    /** A child that names a parameter but holds no usable value counts as missing, so that the
        parameter keeps its value (see addMissingParameterChildren). */
    void removeUnusableValues (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& apvts)
    {
        for (int i = restored.getNumChildren(); --i >= 0;)
        {
            const auto child = restored.getChild (i);

            if (apvts.getParameter (child[idProperty].toString()) != nullptr
                && child.hasProperty (valueProperty)
                && ! isFiniteNumber (child[valueProperty]))
                restored.removeChild (i, nullptr);
        }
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

            if (restored.getChildWithProperty (idProperty, id).isValid())
                continue;

            juce::ValueTree child { "PARAM" };
            child.setProperty (idProperty, id, nullptr);
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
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
    // The block as getXmlFromBinary reads it, except that the text ends at its first zero byte (a
    // length that counts the terminating zero is fine) and must pass the scan before it is parsed.
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != juce::ByteOrder::littleEndianInt ("VC2!"))
        return nullptr;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + headerSize;
    const auto available = (size_t) juce::jmin (sizeInBytes - headerSize, declaredLength);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, juce::jmin (available, StateXmlScan::maximumBytes + 1)));
    auto textSize = zero != nullptr ? (size_t) (zero - text) : available;

    // A preset name that the scan refuses (a reference to no character, say, which older versions
    // wrote for a name holding a surrogate) should not cost the parameters: the state is read
    // without the name, provided that the rest of it passes.
    std::string withoutName;

    if (! StateXmlScan::admits (text, textSize))
    {
        const auto name = StateXmlScan::findRootAttribute (text, textSize, currentPresetAttribute.toString().toRawUTF8());

        if (! name.has_value())
            return nullptr;

        withoutName.assign (text, name->first).append (text + name->second, textSize - name->second);

        if (! StateXmlScan::admits (withoutName.data(), withoutName.size()))
            return nullptr;

        text = withoutName.data();
        textSize = withoutName.size();
    }

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textSize));

    // So is a name longer than any this plug-in writes.
    if (xml != nullptr && writtenNameSize (xml->getStringAttribute (currentPresetAttribute)) > maximumWrittenNameBytes)
        xml->removeAttribute (currentPresetAttribute);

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
        removeUnusableValues (restored, apvts);
        addMissingParameterChildren (restored, *this);

        if (largestSavedSize (restored, apvts) > StateXmlScan::maximumBytes)
            return;

        apvts.replaceState (restored);
    }

    if (presetManager.setCustomState)
        if (const auto* customState = xml->getChildByName ("CustomState"))
            if (const auto text = customState->getStringAttribute ("data"); text.isNotEmpty())
                presetManager.setCustomState (BoundedJson::parse (text));

    // Any document names a preset, even one whose parameters were not taken; an unnamed one, or one
    // whose name was dropped, is "Default": the parameters no longer match the preset named before.
    presetManager.setCurrentPresetName (xml->getStringAttribute ("currentPreset", "Default"));
}
