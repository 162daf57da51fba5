/*
 * Locates the built VST3 bundle, asks JUCE's VST3 format for its plug-in types and instantiates
 * the one it finds; create fails wherever describe does.
 */
#include "host/HostedPlugin.h"

namespace pendrift::test
{
    juce::File HostedPlugin::bundle() { return juce::File (PENDRIFT_VST3_BUNDLE); }

    std::unique_ptr<juce::PluginDescription> HostedPlugin::describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle().getFullPathName());

        // Anything but exactly one type, none included, gives null.
        if (types.size() != 1)
            return {};

        return std::make_unique<juce::PluginDescription> (*types[0]);
    }

    std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::create (double sampleRate, int blockSize)
    {
        const auto description = describe();

        if (description == nullptr)
            return {};

        juce::VST3PluginFormat format;
        juce::String error;
        // The error text is dropped, so a failure shows only as null.
        return format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    }
}
