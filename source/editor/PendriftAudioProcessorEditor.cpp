/*
 * Shows the plug-in's interface as a web page inside a browser component, serving every file the
 * page asks for from data compiled into the binary. Each parameter gets a relay, which the page
 * talks to, and an attachment, which ties the relay to the processor's parameter; one table of
 * member pointers drives the creation of both. Native functions pass the page's preset commands to
 * the processor's preset manager. The save and load dialogs answer later, through a file chooser
 * that the editor keeps. The page is loaded only when the editor first shows, and until then the
 * editor paints the page's paper colour.
 */
#include "editor/PendriftAudioProcessorEditor.h"

#include "processor/ParamIDs.h"

#include <BinaryData.h>

namespace
{
    using Editor = PendriftAudioProcessorEditor;

    constexpr int editorWidth = 600;
    constexpr int editorHeight = 480;

    // The page's paper colour (its --paper-bg): what the editor and the browser show until the
    // page has painted, so that opening the editor shows no black or white first.
    const juce::Colour pageBackground { 0xfff5e6d3 };

    // Pointers to the editor's own unique_ptr members let a single table entry say which relay and
    // which attachment belong to a parameter ID.
    template <typename Relay, typename Attachment>
    struct Binding
    {
        const char* parameterID;
        std::unique_ptr<Relay> Editor::*relay;
        std::unique_ptr<Attachment> Editor::*attachment;
    };
}

// The relays and attachments, grouped by kind; this is also the order in which they are made and
// registered with the browser.
#define PENDRIFT_BINDING(id, name) { id, &Editor::name##Relay, &Editor::name##Attachment }

// Because it is nested in the editor, its tables may take the addresses of the editor's members.
struct PendriftAudioProcessorEditor::Bindings
{
    static constexpr Binding<juce::WebSliderRelay, juce::WebSliderParameterAttachment> sliders[] {
        PENDRIFT_BINDING (ParamIDs::blend, blend),
        PENDRIFT_BINDING (ParamIDs::wobbleRate, wobbleRate),
        PENDRIFT_BINDING (ParamIDs::wobbleDepth, wobbleDepth),
        PENDRIFT_BINDING (ParamIDs::unisonDetune, unisonDetune),
        PENDRIFT_BINDING (ParamIDs::unisonSpread, unisonSpread),
        PENDRIFT_BINDING (ParamIDs::width, width),
        PENDRIFT_BINDING (ParamIDs::mix, mix),
        PENDRIFT_BINDING (ParamIDs::focusLow, focusLow),
        PENDRIFT_BINDING (ParamIDs::focusHigh, focusHigh),
        PENDRIFT_BINDING (ParamIDs::delay, delay),
        PENDRIFT_BINDING (ParamIDs::feedback, feedback),
        PENDRIFT_BINDING (ParamIDs::randomAmt, randomAmt),
    };

    static constexpr Binding<juce::WebComboBoxRelay, juce::WebComboBoxParameterAttachment> comboBoxes[] {
        PENDRIFT_BINDING (ParamIDs::wobbleEra, wobbleEra),
        PENDRIFT_BINDING (ParamIDs::wobbleShape, wobbleShape),
        PENDRIFT_BINDING (ParamIDs::unisonVoices, unisonVoices),
        PENDRIFT_BINDING (ParamIDs::unisonDist, unisonDist),
    };

    static constexpr Binding<juce::WebToggleButtonRelay, juce::WebToggleButtonParameterAttachment> toggles[] {
        PENDRIFT_BINDING (ParamIDs::wobbleSync, wobbleSync),
        PENDRIFT_BINDING (ParamIDs::monoSafe, monoSafe),
    };

    // The function is called once per binding: all sliders, then the combo boxes, then the
    // toggles. The generic lambdas passed in are instantiated once for each Binding type.
    template <typename Function>
    static void forEach (Function&& function)
    {
        for (const auto& binding : sliders)
            function (binding);

        for (const auto& binding : comboBoxes)
            function (binding);

        for (const auto& binding : toggles)
            function (binding);
    }
};

#undef PENDRIFT_BINDING

PendriftAudioProcessorEditor::PendriftAudioProcessorEditor (PendriftAudioProcessor& processor)
    : AudioProcessorEditor (processor)
    , processorRef (processor)
{
    // The relays must exist before the browser is built, because createWebViewOptions reads each
    // of them through withOptionsFrom.
    Bindings::forEach ([this] (const auto& binding)
    {
        using Relay = typename std::remove_reference_t<decltype (this->*binding.relay)>::element_type;
        this->*binding.relay = std::make_unique<Relay> (binding.parameterID);
    });

    webView = std::make_unique<juce::WebBrowserComponent> (createWebViewOptions());

    Bindings::forEach ([this] (const auto& binding)
    {
        using Attachment = typename std::remove_reference_t<decltype (this->*binding.attachment)>::element_type;
        // Every ID in the tables must exist in apvts, since the parameter that is looked up is
        // dereferenced. The null third argument means no undo manager.
        this->*binding.attachment = std::make_unique<Attachment> (*processorRef.apvts.getParameter (binding.parameterID),
                                                                  *(this->*binding.relay),
                                                                  nullptr);
    });

    // setSize calls resized, which uses webView, so the browser has to be made before this step.
    addAndMakeVisible (*webView);
    setSize (editorWidth, editorHeight);
}

PendriftAudioProcessorEditor::~PendriftAudioProcessorEditor() = default;

juce::WebBrowserComponent::Options PendriftAudioProcessorEditor::createWebViewOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    // Every request the page makes for a path is answered by getResource.
    auto options = Options {}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (Options::WinWebView2 {}
                                                    .withUserDataFolder (juce::File::getSpecialLocation (juce::File::tempDirectory))
                                                    .withBackgroundColour (pageBackground))
                       .withNativeIntegrationEnabled (true)
                       .withResourceProvider ([this] (const juce::String& path) { return getResource (path); });

    // Options are values, so each relay's contribution is added by reassigning the whole object.
    Bindings::forEach ([this, &options] (const auto& binding) { options = options.withOptionsFrom (*(this->*binding.relay)); });

    // The four functions that act on a named preset answer false when the page gives no name.
    const auto withName = [this] (auto operation)
    {
        // The first argument, turned into a string, is the preset name. For example,
        // loadPreset("Warm") from the page calls presetManager.loadPreset("Warm"), and that result
        // goes back to the page.
        return [this, operation] (const juce::Array<juce::var>& arguments, Completion completion)
        {
            completion (! arguments.isEmpty()
                        && (processorRef.presetManager.*operation) (arguments.getReference (0).toString()));
        };
    };

    const auto withoutArguments = [this] (auto answer)
    {
        // These functions ignore the page's arguments and send back whatever answer returns as a
        // var.
        return [this, answer] (const juce::Array<juce::var>&, Completion completion) { completion (answer (processorRef.presetManager)); };
    };

    return options
        .withNativeFunction ("savePreset", withName (&TolvanePresetManager::savePreset))
        .withNativeFunction ("savePresetWithDialog", [this] (const juce::Array<juce::var>&, Completion completion)
                             { launchPresetDialog (true, std::move (completion)); })
        .withNativeFunction ("loadPreset", withName (&TolvanePresetManager::loadPreset))
        .withNativeFunction ("loadPresetFromFile", [this] (const juce::Array<juce::var>&, Completion completion)
                             { launchPresetDialog (false, std::move (completion)); })
        .withNativeFunction ("getPresetList", withoutArguments ([] (TolvanePresetManager& presets)
                             {
                                 // The names become a var array, which the page receives as a
                                 // JavaScript array.
                                 juce::Array<juce::var> names;

                                 for (const auto& name : presets.getPresetList())
                                     names.add (name);

                                 return juce::var (names);
                             }))
        .withNativeFunction ("getCurrentPreset", withoutArguments ([] (TolvanePresetManager& presets) { return juce::var (presets.getCurrentPresetName()); }))
        .withNativeFunction ("selectNextPreset", withoutArguments ([] (TolvanePresetManager& presets) { return juce::var (presets.getNextPresetName()); }))
        .withNativeFunction ("selectPreviousPreset", withoutArguments ([] (TolvanePresetManager& presets) { return juce::var (presets.getPreviousPresetName()); }))
        .withNativeFunction ("deletePreset", withName (&TolvanePresetManager::deletePreset))
        .withNativeFunction ("isFactoryPreset", withName (&TolvanePresetManager::isFactoryPreset));
}

// This hook also runs when the editor is removed or reparented; the flag keeps a later showing
// from reloading the page and losing its state.
void PendriftAudioProcessorEditor::parentHierarchyChanged()
{
    // The page is loaded once, the first time the editor is on screen: in a host, that is when the
    // wrapper window holding the editor is made visible.
    if (! isShowing() || webView == nullptr || pageLoaded)
        return;

    // The root path arrives at getResource as "/", which serves index.html.
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    pageLoaded = true;
}

void PendriftAudioProcessorEditor::paint (juce::Graphics& g)
{
    // This colour shows until the page has painted, and also behind the browser.
    g.fillAll (pageBackground);
}

void PendriftAudioProcessorEditor::resized()
{
    // The browser always covers the whole editor.
    webView->setBounds (getLocalBounds());
}

//==============================================================================
std::unique_ptr<juce::FileChooser> PendriftAudioProcessorEditor::createPresetFileChooser (const juce::String& title,
                                                                                         const juce::File& initialLocation)
{
    // A native dialog that shows .json files, with no parent component.
    return std::make_unique<juce::FileChooser> (title, initialLocation, "*.json", true, false, nullptr);
}

void PendriftAudioProcessorEditor::launchPresetDialog (bool saving, Completion completion)
{
    // Both dialogs start in the "User" folder inside the presets directory.
    auto startingLocation = processorRef.presetManager.getPresetsDirectory().getChildFile ("User");

    if (saving)
    {
        // The save dialog opens inside the folder the preset will go to, which saving would create
        // anyway. A starting location's name becomes the dialog's proposed file name, so the folder
        // is given with a trailing separator: no name, and the user types their own.
        startingLocation.createDirectory();
        // For example, ".../presets/User" becomes ".../presets/User/".
        startingLocation = juce::File::createFileWithoutCheckingPath (startingLocation.getFullPathName()
                                                                      + juce::File::getSeparatorString());
    }

    // Replacing the chooser drops an earlier dialog's callback, and with it that call's answer.
    fileChooser = createPresetFileChooser (saving ? "Save Preset" : "Load Preset", startingLocation);

    const auto flags = (saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                       | juce::FileBrowserComponent::canSelectFiles;

    fileChooser->launchAsync (flags, [this, saving, completion] (const juce::FileChooser& chooser)
    {
        // When the dialog is cancelled, the result is an empty File, which makes success false
        // below.
        const auto chosen = chooser.getResult();
        auto& presets = processorRef.presetManager;
        auto success = false;

        // The save dialog hands back the name as typed: a dot in it ("Lead v1.2") belongs to the
        // name, and only a final ".json" is taken off.
        const auto name = TolvanePresetManager::presetNameOf (chosen);

        // When saving, only the typed name is used: the preset manager decides where the file
        // goes, whatever folder was chosen in the dialog.
        if (saving)
            success = chosen != juce::File() && presets.savePreset (name);
        else
            success = chosen != juce::File() && chosen.existsAsFile() && presets.loadPresetFromFile (chosen);

        // The var takes ownership of the reference-counted object. The page always receives
        // success and name, and name is empty when success is false.
        auto* result = new juce::DynamicObject();
        result->setProperty ("success", success);
        result->setProperty ("name", success ? name : juce::String());
        completion (juce::var (result));
    });
}

//==============================================================================
std::optional<juce::WebBrowserComponent::Resource> PendriftAudioProcessorEditor::getResource (const juce::String& path)
{
    struct EmbeddedResource
    {
        const char* path;
        const char* data;
        int size;
        const char* mimeType;
    };

    // "/" and "/index.html" serve the same page: the first comes from goToURL with the provider
    // root, and the second from a direct link.
    const EmbeddedResource resources[] {
        { "/", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
        { "/index.html", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
        { "/js/juce/index.js", BinaryData::index_js, BinaryData::index_jsSize, "text/javascript" },
        { "/js/juce/check_native_interop.js", BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, "text/javascript" },
        { "/assets/paper1.jpg", BinaryData::paper1_jpg, BinaryData::paper1_jpgSize, "image/jpeg" },
        { "/assets/slug.png", BinaryData::slug_png, BinaryData::slug_pngSize, "image/png" },
        { "/modules/preset-manager.js", BinaryData::presetmanager_js, BinaryData::presetmanager_jsSize, "text/javascript" },
    };

    for (const auto& resource : resources)
    {
        if (path == resource.path)
        {
            const auto* bytes = reinterpret_cast<const std::byte*> (resource.data);
            // Each request copies the embedded bytes into a new vector.
            return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + resource.size),
                                                         resource.mimeType };
        }
    }

    // An unknown path is logged and answered with nothing.
    juce::Logger::writeToLog ("Resource not found: " + path);
    return std::nullopt;
}
