#include "presets/TolvanePresetManager.h"

#include "presets/AtomicFileWriter.h"
#include "presets/BoundedJson.h"
#include "presets/PresetJsonWriter.h"
#include "presets/RegularFileReader.h"
#include "presets/WellFormedText.h"

namespace
{
    const juce::String logPrefix { "[PresetManager] " };
    const juce::String presetExtension { ".json" };
    const juce::String defaultPresetName { "Default" };
    const juce::String formatVersion { "1.0.0" };

    void log (const juce::String& message)
    {
        juce::Logger::writeToLog (logPrefix + message);
    }

    juce::File presetFile (const juce::File& folder, const juce::String& name)
    {
        return folder.getChildFile (name + presetExtension);
    }

    /** A preset's name as it is stored and shown: file names and names from the page need not be
        valid text (a file from an old archive may be named in Latin-1), so faults become U+FFFD. */
    juce::String shownName (const juce::String& name)
    {
        return WellFormedText::repaired (name);
    }

    /** Only a regular file is a preset file: a pipe, socket or device named like one is passed over
        as if it were not there, since opening it could block or never end. */
    bool isPresetFile (const juce::File& file)
    {
        return RegularFileReader::isRegularFile (file);
    }

    /** The file of the named preset in the folder: the file of exactly that name or, since the list
        shows a file name that is not valid text repaired, a file whose name repairs to it. */
    juce::File findPresetFile (const juce::File& folder, const juce::String& name)
    {
        const auto exact = presetFile (folder, name);

        if (isPresetFile (exact) || ! folder.isDirectory())
            return exact;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
            if (TolvanePresetManager::presetNameOf (file) == name && isPresetFile (file))
                return file;

        return exact;
    }

    /** Reads a preset file whole, as it was when it was opened: a save in another process renames
        a new file into its place and never changes the opened one. Anything larger than a preset can
        be is refused without being read into memory. A void result stands for a missing, unreadable,
        oversized or not regular file, which callers treat like text that does not parse. */
    juce::var readPresetFile (const juce::File& file)
    {
        RegularFileReader reader (file);
        const auto bytes = reader.readToEnd ((size_t) TolvanePresetManager::maximumPresetFileSize);

        if (! bytes.has_value())
            return {};

        return BoundedJson::parse (juce::String::createStringFromData (bytes->getData(), (int) bytes->getSize()));
    }

    bool writePresetFile (const juce::File& file, const juce::var& document)
    {
        return AtomicFileWriter::replaceWithText (file, PresetJsonWriter::toText (document));
    }

    juce::StringArray presetNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        if (folder.isDirectory())
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
                if (isPresetFile (file))
                    names.add (TolvanePresetManager::presetNameOf (file));

        return names;
    }
}

TolvanePresetManager::TolvanePresetManager (juce::AudioProcessorValueTreeState& treeToUse,
                                            const juce::String& nameOfPlugin)
    : apvts (treeToUse)
    , pluginName (nameOfPlugin)
{
}

juce::File TolvanePresetManager::getPresetsDirectory() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile (pluginName)
        .getChildFile ("Presets");
}

juce::File TolvanePresetManager::getFactoryFolder() const { return getPresetsDirectory().getChildFile ("Factory"); }
juce::File TolvanePresetManager::getUserFolder() const { return getPresetsDirectory().getChildFile ("User"); }

//==============================================================================
juce::var TolvanePresetManager::createPresetJson() const
{
    auto parameters = std::make_unique<juce::DynamicObject>();

    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters->setProperty (ranged->getParameterID(), (double) ranged->getValue());

    auto document = std::make_unique<juce::DynamicObject>();
    document->setProperty ("parameters", parameters.release());

    if (getCustomState)
        document->setProperty ("customState", getCustomState());

    document->setProperty ("version", formatVersion);
    document->setProperty ("plugin", pluginName);
    return document.release();
}

bool TolvanePresetManager::applyPresetJson (const juce::var& document)
{
    auto* object = document.getDynamicObject();

    if (! document.isObject() || object == nullptr)
        return false;

    if (auto* parameters = object->getProperty ("parameters").getDynamicObject())
    {
        for (const auto& member : parameters->getProperties())
        {
            auto* parameter = apvts.getParameter (member.name.toString());

            if (parameter == nullptr)
                continue;

            // The parameter limits the value to 0..1 anyway; limiting the double first keeps the
            // conversion to float defined for any number a file may hold. NaN has no meaning here.
            const auto value = static_cast<double> (member.value);

            if (std::isnan (value))
                continue;

            parameter->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, value));
        }
    }

    if (setCustomState && object->hasProperty ("customState"))
        setCustomState (object->getProperty ("customState"));

    return true;
}

//==============================================================================
void TolvanePresetManager::installFactoryPresets (const std::vector<FactoryPreset>& presets)
{
    const auto folder = getFactoryFolder();
    folder.createDirectory();

    for (const auto& preset : presets)
    {
        auto parameters = std::make_unique<juce::DynamicObject>();

        for (const auto& [parameterID, value] : preset.values)
            parameters->setProperty (parameterID, (double) value);

        auto document = std::make_unique<juce::DynamicObject>();
        document->setProperty ("parameters", parameters.release());

        if (! preset.customState.isVoid())
            document->setProperty ("customState", preset.customState);

        document->setProperty ("version", formatVersion);
        document->setProperty ("plugin", pluginName);
        document->setProperty ("factory", true);

        // A factory file that cannot be written keeps its old content; the next construction tries again.
        writePresetFile (presetFile (folder, preset.name), document.release());
    }

    log ("Factory presets initialized: " + juce::String ((int) presets.size()));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> TolvanePresetManager::createStateXml() const
{
    auto xml = apvts.copyState().createXml();

    if (xml == nullptr)
        return nullptr;

    if (getCustomState)
    {
        const auto customState = getCustomState();

        if (! customState.isVoid())
            xml->createNewChildElement ("CustomState")->setAttribute ("data", juce::JSON::toString (customState));
    }

    xml->setAttribute ("currentPreset", getCurrentPresetName());
    return xml;
}

//==============================================================================
juce::String TolvanePresetManager::presetNameOf (const juce::File& file)
{
    // Repaired before the extension is cut off, because JUCE's string functions lose count of the
    // characters in text that is not valid.
    const auto fileName = shownName (file.getFileName());

    if (fileName.length() > presetExtension.length() && fileName.endsWithIgnoreCase (presetExtension))
        return fileName.dropLastCharacters (presetExtension.length());

    return fileName;
}

bool TolvanePresetManager::isSafePresetName (const juce::String& name)
{
    if (name == "." || name == ".." || juce::File::isAbsolutePath (name))
        return false;

    // Stepping through a string that is not valid text can read past its end; repairing it keeps
    // every character that could make a path (ASCII is left as it is).
    for (auto character : shownName (name))
    {
        const auto isControl = character < 0x20 || (character >= 0x7f && character <= 0x9f);

        if (isControl || character == '/' || character == '\\')
            return false;
    }

    return true;
}

bool TolvanePresetManager::isFactoryPreset (const juce::String& name) const
{
    return isSafePresetName (name) && isPresetFile (findPresetFile (getFactoryFolder(), name));
}

bool TolvanePresetManager::savePreset (const juce::String& requestedName)
{
    // The new file is named as the preset will be shown.
    const auto name = shownName (requestedName);

    if (name.isEmpty() || ! isSafePresetName (name))
        return false;

    if (isFactoryPreset (name))
    {
        log ("Cannot overwrite factory preset: " + name);
        return false;
    }

    const auto folder = getUserFolder();
    folder.createDirectory();

    if (! writePresetFile (presetFile (folder, name), createPresetJson()))
        return false;

    setCurrentPresetName (name);
    log ("Preset saved: " + name);
    return true;
}

bool TolvanePresetManager::loadPreset (const juce::String& name)
{
    if (name.isEmpty() || ! isSafePresetName (name))
        return false;

    auto file = findPresetFile (getFactoryFolder(), name);

    if (! isPresetFile (file))
        file = findPresetFile (getUserFolder(), name);

    if (! isPresetFile (file))
    {
        log ("Preset not found: " + shownName (name));
        return false;
    }

    if (! applyPresetJson (readPresetFile (file)))
        return false;

    setCurrentPresetName (name);
    log ("Preset loaded: " + shownName (name));
    return true;
}

bool TolvanePresetManager::loadPresetFromFile (const juce::File& file)
{
    if (! isPresetFile (file))
    {
        log ("File not found: " + file.getFullPathName());
        return false;
    }

    if (! applyPresetJson (readPresetFile (file)))
    {
        log ("Failed to parse preset file: " + file.getFullPathName());
        return false;
    }

    setCurrentPresetName (presetNameOf (file));
    log ("Preset loaded from file: " + file.getFullPathName());
    return true;
}

bool TolvanePresetManager::deletePreset (const juce::String& name)
{
    if (name.isEmpty() || ! isSafePresetName (name))
        return false;

    if (isFactoryPreset (name))
    {
        log ("Cannot delete factory preset: " + shownName (name));
        return false;
    }

    const auto file = findPresetFile (getUserFolder(), name);

    if (! isPresetFile (file) || ! file.deleteFile())
        return false;

    const juce::ScopedLock lock (currentPresetNameLock);

    if (currentPresetName == shownName (name))
        currentPresetName = defaultPresetName;

    return true;
}

//==============================================================================
juce::StringArray TolvanePresetManager::getPresetList() const
{
    auto list = presetNamesIn (getFactoryFolder());

    for (const auto& name : presetNamesIn (getUserFolder()))
        list.addIfNotAlreadyThere (name);

    list.sort (true);
    return list;
}

juce::String TolvanePresetManager::getNextPresetName() const { return getAdjacentPresetName (1); }
juce::String TolvanePresetManager::getPreviousPresetName() const { return getAdjacentPresetName (-1); }

juce::String TolvanePresetManager::getAdjacentPresetName (int step) const
{
    const auto list = getPresetList();
    const auto current = getCurrentPresetName();

    if (list.isEmpty())
        return current;

    const auto index = list.indexOf (current);

    if (index < 0)
        return list[0];

    return list[(index + step + list.size()) % list.size()];
}

juce::String TolvanePresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock (currentPresetNameLock);
    return currentPresetName;
}

void TolvanePresetManager::setCurrentPresetName (const juce::String& name)
{
    // Every name is stored as valid text, so that the state it is saved in reads back.
    const auto stored = shownName (name);
    const juce::ScopedLock lock (currentPresetNameLock);
    currentPresetName = stored;
}
