// JUCE's LV2 host format is compiled into this file alone, with hosting switched on here, so that the
// benchmark can link the plug-in's shared code (whose copy of juce_audio_processors has no LV2 host)
// and still load LV2 peers. Its lilv, serd and sord sources are in Lv2SupportLibraries.cpp.
#define JUCE_PLUGINHOST_LV2 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // the format embeds plug-in editors as X windows

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>

#include "Lv2PluginLoader.h"

Lv2PluginLoader::Result Lv2PluginLoader::load (const juce::String& uri, double sampleRate, int blockSize)
{
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, uri);

    if (descriptions.isEmpty())
        return { nullptr, "no LV2 plug-in " + uri + " is installed" };

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr)
        return { nullptr, uri + " could not be instantiated: " + error };

    return { std::move (instance), {} };
}
