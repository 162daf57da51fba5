#pragma once

#include "presets/BoundedJson.h"
#include "presets/FactoryPreset.h"

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

/** Owns the preset folders and files, the current preset name and the plug-in state XML.

    Presets live in ~/Library/<plugin name>/Presets, built-in ones in "Factory" and the user's own in
    "User", one JSON file per preset named after it. Preset operations run on the message thread;
    the state functions that read and write the current preset name run on host threads, which is
    why that name is only reached through getCurrentPresetName and setCurrentPresetName. */
class TolvanePresetManager
{
public:
    TolvanePresetManager (juce::AudioProcessorValueTreeState& apvts, const juce::String& pluginName);

    juce::File getPresetsDirectory() const;

    juce::var createPresetJson() const;
    bool applyPresetJson (const juce::var& document);

    void installFactoryPresets (const std::vector<FactoryPreset>& presets);

    std::unique_ptr<juce::XmlElement> createStateXml() const;

    bool isFactoryPreset (const juce::String& name) const;
    bool savePreset (const juce::String& name);
    bool loadPreset (const juce::String& name);
    bool loadPresetFromFile (const juce::File& file);
    bool deletePreset (const juce::String& name);

    juce::StringArray getPresetList() const;
    juce::String getNextPresetName() const;
    juce::String getPreviousPresetName() const;

    /** The current preset's name. Names are stored and shown as valid Unicode text: whatever a
        file name or the page holds that is not (ill-formed UTF-8, surrogates, values past U+10FFFF)
        becomes U+FFFD, in this name and in the preset list, and the operations that take a name
        also find a file whose name repairs to it. */
    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    /** True when name + ".json" is a file directly inside a preset folder: the name holds no path
        separator, no control character, is no "." or ".." step and no absolute or home-relative path.
        Dots, spaces, quotes, ampersands and non-ASCII letters are fine. Emptiness is not judged here:
        the operations that need a name refuse an empty one themselves. */
    static bool isSafePresetName (const juce::String& name);

    /** The name of the preset a file holds: its name without a final ".json" in any case, and the
        whole name otherwise ("Lead v1.2" stays "Lead v1.2"; "Bright.Tape.json" is "Bright.Tape"),
        as valid text. A file named just ".json" keeps that name. This names presets in the list,
        the preset a file dialog chose, and the current preset after loadPresetFromFile. */
    static juce::String presetNameOf (const juce::File& file);

    /** Larger files are refused unread, as unparsable ones are; a preset is a few hundred bytes.
        It is the limit of any JSON text read from outside. */
    static constexpr juce::int64 maximumPresetFileSize = (juce::int64) BoundedJson::maximumBytes;

private:
    juce::File getFactoryFolder() const;
    juce::File getUserFolder() const;
    juce::String getAdjacentPresetName (int step) const;

    juce::AudioProcessorValueTreeState& apvts;
    juce::String pluginName;
    juce::String currentPresetName { "Default" };
    mutable juce::CriticalSection currentPresetNameLock;

public:
    /** Optional state beyond the parameters, stored in presets and in the plug-in state; an empty
        hook is never called. */
    std::function<juce::var()> getCustomState;
    std::function<void (const juce::var&)> setCustomState;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvanePresetManager)
};
