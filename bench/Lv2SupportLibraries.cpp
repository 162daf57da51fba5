// lilv, serd, sord and sratom as JUCE bundles them, for the LV2 hosting in Lv2PluginLoader.cpp.
#define JUCE_PLUGINHOST_LV2 1

#include <juce_audio_processors/juce_audio_processors_lv2_libs.cpp>
