/*
 * Tests the plug-in editor: its size and when it loads its page, the colour it shows before the
 * page paints, the parameter relays, the native functions the page calls, the preset dialogs, and
 * the resources it serves. The Editor fixture builds a processor and its editor with the test
 * browser engine installed, and the tests drive the page through that engine. answersTo and
 * dialogAnswer send a call with a fresh promise id, and answersFor collects the completion events
 * carrying that id. EditorDialogs adds a zenity stub that answers or holds each dialog, and a
 * temporary folder outside the presets tree.
 */
#include "editor/PendriftAudioProcessorEditor.h"
#include "helpers/HostRecorder.h"
#include "helpers/JucePrinters.h"
#include "helpers/LogCapture.h"
#include "helpers/MessageLoop.h"
#include "helpers/TestBrowserEngine.h"
#include "helpers/ZenityStub.h"

#include <gtest/gtest.h>

using pendrift::test::TestBrowserEngine;

namespace
{
    // In list order "Hybrid Wobble Unison" follows "Default" and "Cassette Lo-Fi" precedes it;
    // those are the answers the native-function cases expect from selectNextPreset and
    // selectPreviousPreset.
    const juce::StringArray factoryNames { "70s Tape Wobble", "Cassette Lo-Fi", "Default",
                                           "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals" };

    /** An editor for a new processor, with the test engine playing its page. */
    class Editor : public ::testing::Test
    {
    protected:
        // Every page action and every recorded event the tests read go through this engine, which
        // the installer member holds.
        TestBrowserEngine& page() const { return engines.engine(); }

        /** Calls a native function the way the page library does and returns every answer to it. */
        std::vector<juce::var> answersTo (const juce::String& name, std::initializer_list<juce::var> params = {})
        {
            // Each call takes a new promise id, so answers to earlier calls are never counted; a
            // second answer to the same id shows up as a second element.
            const auto id = nextResultId++;
            page().pageInvokes (name, params, id);
            return answersFor (id);
        }

        // An empty result means no answer has come yet; several elements mean the id was answered
        // more than once.
        std::vector<juce::var> answersFor (int id) const
        {
            std::vector<juce::var> answers;

            // Keeps payload["result"] of each "__juce__complete" event whose promiseId matches, in
            // the order the engine recorded them.
            for (const auto& event : page().eventsFor ("__juce__complete"))
                if ((int) event.payload["promiseId"] == id)
                    answers.push_back (event.payload["result"]);

            return answers;
        }

        juce::File userFolder() const { return processor.presetManager.getPresetsDirectory().getChildFile ("User"); }

        // Members are built in declaration order, so the installer is in place before the editor
        // is made and its browser created, and the editor is destroyed before the installer.
        TestBrowserEngine::Installer engines;
        PendriftAudioProcessor processor;
        // Held by pointer so a test can destroy the editor while the processor lives on.
        std::unique_ptr<PendriftAudioProcessorEditor> editor = std::make_unique<PendriftAudioProcessorEditor> (processor);
        // Shared by answersTo and dialogAnswer, so ids never repeat within a test.
        int nextResultId = 1;
    };

    // JSON::toString renders this var array as a JSON array, matching the form in which
    // getPresetList answers.
    juce::var list (const juce::StringArray& names)
    {
        juce::Array<juce::var> values;

        for (const auto& name : names)
            values.add (name);

        return values;
    }

    juce::String textOf (const std::vector<std::byte>& data)
    {
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data.data()), (int) data.size());
    }
}

// Skips without an X display, since the page only loads once the editor is really on screen.
TEST_F (Editor, fillsSixHundredByFourHundredEightyWithTheBrowserAndLoadsThePageOnceWhenFirstShown)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "showing a window needs an X display (scripts/test starts one)";

    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 480);
    ASSERT_NE (page().getViewComponent()->getParentComponent(), nullptr);
    // The browser view's parent fills the whole editor.
    EXPECT_EQ (page().getViewComponent()->getParentComponent()->getBounds(), editor->getLocalBounds());

    juce::Component window;
    window.setBounds (0, 0, 600, 480);
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    // On the desktop but not yet visible, so isShowing is false and nothing may load.
    EXPECT_TRUE (page().navigations.isEmpty()) << "nothing is loaded before the editor is on screen";

    window.setVisible (true);
    ASSERT_TRUE (editor->isShowing());
    // Becoming visible loads the backend's root once.
    EXPECT_EQ (page().navigations, juce::StringArray ("juce://juce.backend/"));

    // Another hierarchy change and a same-size resize must not load the page a second time.
    editor->parentHierarchyChanged();
    editor->setBounds (editor->getBounds());
    EXPECT_EQ (page().navigations.size(), 1);

    // Detaches the fixture's editor before the local window is destroyed at the end of the test.
    window.removeChildComponent (editor.get());
}

TEST_F (Editor, neverLoadsThePageWhileItIsNotShowing)
{
    // The parent is never put on the desktop, so the editor never shows even after a hierarchy
    // change.
    juce::Component hiddenParent;
    hiddenParent.addAndMakeVisible (*editor);
    editor->parentHierarchyChanged();
    hiddenParent.removeChildComponent (editor.get());

    EXPECT_TRUE (page().navigations.isEmpty());
}

TEST_F (Editor, showsThePagesPaperColourUntilThePageHasPainted)
{
    const auto html = textOf (PendriftAudioProcessorEditor::getResource ("/index.html")->data);
    // Takes the six characters after "--paper-bg: #" in the served page; the check below fails if
    // they are not six hex digits.
    const auto paperHex = html.fromFirstOccurrenceOf ("--paper-bg: #", false, false).substring (0, 6);
    ASSERT_TRUE (paperHex.containsOnly ("0123456789abcdefABCDEF") && paperHex.length() == 6) << paperHex;
    // Prefixing "ff" makes the colour opaque, the alpha the snapshot pixels are compared with.
    const auto paper = juce::Colour::fromString ("ff" + paperHex);

    // The browser paints it before the page has painted; the editor wherever the browser's view
    // does not cover it yet.
    EXPECT_EQ (page().settings.backgroundColour.getARGB(), paper.getARGB());

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

    // Two opposite corners and the centre of the 600 by 480 editor.
    for (const auto& point : { juce::Point<int> (0, 0), { 300, 240 }, { 599, 479 } })
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), paper.getARGB()) << point.toString();
}

TEST_F (Editor, joinsEveryParameterToARelayOfItsKind)
{
    // Twelve sliders, four combo boxes and two toggles, each relay named by its kind's prefix
    // followed by the parameter id.
    const std::pair<const char*, const char*> relays[] {
        { "__juce__slider", "blend" },          { "__juce__slider", "wobble_rate" },
        { "__juce__slider", "wobble_depth" },   { "__juce__slider", "unison_detune" },
        { "__juce__slider", "unison_spread" },  { "__juce__slider", "width" },
        { "__juce__slider", "mix" },            { "__juce__slider", "focus_low" },
        { "__juce__slider", "focus_high" },     { "__juce__slider", "delay" },
        { "__juce__slider", "feedback" },       { "__juce__slider", "random_amt" },
        { "__juce__comboBox", "wobble_era" },   { "__juce__comboBox", "wobble_shape" },
        { "__juce__comboBox", "unison_voices" }, { "__juce__comboBox", "unison_dist" },
        { "__juce__toggle", "wobble_sync" },    { "__juce__toggle", "mono_safe" },
    };

    for (const auto& [prefix, id] : relays)
    {
        SCOPED_TRACE (id);
        const auto eventId = juce::String (prefix) + id;
        // Asking for an initial update must bring exactly two events, the properties first and
        // then the value.
        page().pageSendsRelayEvent (eventId, "requestInitialUpdate");

        const auto events = page().eventsFor (eventId);
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ (events[0].payload["eventType"], juce::var ("propertiesChanged"));
        EXPECT_EQ (events[1].payload["eventType"], juce::var ("valueChanged"));
        // The relay's name is the parameter's name cut to 100 characters.
        EXPECT_EQ (events[0].payload["name"], juce::var (processor.apvts.getParameter (id)->getName (100)));
    }
}

TEST_F (Editor, pageControlsSetParametersAndHostChangesReachThePage)
{
    // Records each gesture and change the processor reports, with the parameter's index and its
    // normalised value.
    pendrift::test::HostRecorder host;
    processor.addListener (&host);

    page().pageSendsRelayEvent ("__juce__slidermix", "sliderDragStarted");
    page().pageSendsRelayEvent ("__juce__slidermix", "valueChanged", 70.0);
    page().pageSendsRelayEvent ("__juce__slidermix", "sliderDragEnded");
    page().pageSendsRelayEvent ("__juce__comboBoxunison_voices", "valueChanged", 1.0);
    page().pageSendsRelayEvent ("__juce__togglemono_safe", "valueChanged", false);

    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 70.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("unison_voices")->load(), 4.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("mono_safe")->load(), 0.0f);
    // A drag brackets its change between begin and end; the single combo and toggle changes are
    // bracketed the same way.
    EXPECT_EQ (host.calls, juce::StringArray ({ "begin 11", "set 11 0.7000", "end 11",
                                                "begin 6", "set 6 1.0000", "end 6",
                                                "begin 14", "set 14 0.0000", "end 14" }));
    // Removed before the local recorder goes out of scope.
    processor.removeListener (&host);

    // Cleared so that only events caused by the host's change are looked at.
    page().pageEvents.clear();
    processor.apvts.getParameter ("wobble_rate")->setValueNotifyingHost (1.0f);
    const auto events = page().eventsFor ("__juce__sliderwobble_rate");
    ASSERT_FALSE (events.empty());
    // Normalised 1.0 reaches the page as 10.0, the last value sent being the newest.
    EXPECT_EQ (events.back().payload["value"], juce::var (10.0));
}

TEST_F (Editor, nativeFunctionsAnswerEveryCallExactlyOnce)
{
    struct Case
    {
        const char* name;
        std::initializer_list<juce::var> params;
        juce::var expected;
    };

    // The cases run in order and share state: "42" is saved, becomes current, and is deleted at
    // the end; missing, null or upward-path names answer false, and extra arguments are ignored.
    const Case cases[] {
        { "loadPreset", {}, false },
        { "loadPreset", { juce::var() }, false },
        { "loadPreset", { "../Factory/Default" }, false },
        { "isFactoryPreset", { "Default" }, true },
        { "isFactoryPreset", {}, false },
        { "deletePreset", {}, false },
        { "savePreset", {}, false },
        { "getPresetList", { 1, "ignored" }, list (factoryNames) },
        { "getCurrentPreset", {}, "Default" },
        { "selectNextPreset", {}, "Hybrid Wobble Unison" },
        { "selectPreviousPreset", {}, "Cassette Lo-Fi" },
        { "savePreset", { 42 }, true },
        { "getCurrentPreset", {}, "42" },
        { "loadPreset", { "Thick Vocals", "ignored" }, true },
        { "getCurrentPreset", {}, "Thick Vocals" },
        { "deletePreset", { "42" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto answers = answersTo (c.name, c.params);
        ASSERT_EQ (answers.size(), 1u);
        EXPECT_EQ (juce::JSON::toString (answers.front(), true), juce::JSON::toString (c.expected, true));
    }

    // The last case deleted the preset saved under the number 42.
    EXPECT_FALSE (userFolder().getChildFile ("42.json").exists());
}

TEST_F (Editor, anEmptyPresetFolderGivesAnEmptyListAndKeepsTheCurrentName)
{
    // With the whole presets folder gone, the list is empty and a step through it keeps "Default"
    // as the answer.
    processor.presetManager.getPresetsDirectory().deleteRecursively();

    EXPECT_EQ (juce::JSON::toString (answersTo ("getPresetList").at (0), true), "[]");
    EXPECT_EQ (answersTo ("selectNextPreset").at (0), juce::var ("Default"));
}

//==============================================================================
class EditorDialogs : public Editor
{
protected:
    /** Calls a dialog function and waits for its answer, if one comes. */
    std::vector<juce::var> dialogAnswer (const juce::String& name, int waitMs = 3000)
    {
        const auto id = nextResultId++;
        page().pageInvokes (name, {}, id);
        // Runs the message loop until an answer arrives or waitMs passes, so a dialog that never
        // answers gives an empty vector.
        pendrift::test::runMessageLoopUntil ([&] { return ! answersFor (id).empty(); }, waitMs);
        return answersFor (id);
    }

    static juce::String resultText (const std::vector<juce::var>& answers)
    {
        // A missing or repeated answer shows as "answers: 0" or "answers: 2" in the failure, not
        // as a JSON value.
        return answers.size() == 1 ? juce::JSON::toString (answers.front(), true) : "answers: " + juce::String ((int) answers.size());
    }

    // Stands in for the system file dialog: it records each call's arguments and folder, then
    // chooses, cancels or stays open as told.
    pendrift::test::ZenityStub zenity;
    juce::TemporaryFile elsewhere;
};

TEST_F (EditorDialogs, saveAndLoadThroughTheSystemDialogs)
{
    // The temporary path becomes a folder that lies outside the presets tree.
    elsewhere.getFile().createDirectory();
    const auto warm = elsewhere.getFile().getChildFile ("Warm.json");

    // The dialog points outside the User folder; the save must still land in User under the chosen
    // name.
    zenity.choose (warm);
    EXPECT_EQ (resultText (dialogAnswer ("savePresetWithDialog")), R"({"success": true, "name": "Warm"})");
    EXPECT_TRUE (userFolder().getChildFile ("Warm.json").existsAsFile());
    EXPECT_FALSE (warm.exists()) << "the preset goes to the User folder, not where the dialog pointed";
    EXPECT_FALSE (userFolder().getChildFile ("Default.json").exists());

    ASSERT_TRUE (zenity.calls().size() == 1);
    EXPECT_TRUE (zenity.calls()[0].contains ("--save"));
    EXPECT_TRUE (zenity.calls()[0].contains ("--title=Save Preset"));

    // A name that is a factory preset's is refused.
    zenity.choose (elsewhere.getFile().getChildFile ("Default.json"));
    EXPECT_EQ (resultText (dialogAnswer ("savePresetWithDialog")), R"({"success": false, "name": ""})");

    // A preset file from anywhere loads without being copied into the presets folder.
    const auto bright = elsewhere.getFile().getChildFile ("Bright.Tape.json");
    bright.replaceWithText (R"({"parameters": {"mix": 0.25}})");
    zenity.choose (bright);
    EXPECT_EQ (resultText (dialogAnswer ("loadPresetFromFile")), R"({"success": true, "name": "Bright.Tape"})");
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 25.0f);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Bright.Tape");
    EXPECT_FALSE (userFolder().getChildFile ("Bright.Tape.json").exists());
    // The third dialog call of this test is the load.
    EXPECT_TRUE (zenity.calls()[2].contains ("--title=Load Preset"));
    EXPECT_FALSE (zenity.calls()[2].contains ("--save"));
}

TEST_F (EditorDialogs, aChosenNameLosesOnlyAFinalJson)
{
    // The dialog hands back the name as typed, with or without an extension.
    elsewhere.getFile().createDirectory();
    // Saved before the cases run, and the mix then moved, so any overwrite of "Lead v1.json" by
    // "Lead v1.2" would change its text.
    ASSERT_TRUE (processor.presetManager.savePreset ("Lead v1"));
    const auto leadV1 = userFolder().getChildFile ("Lead v1.json").loadFileAsString();
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.25f);

    struct Case
    {
        const char* function;
        const char* chosen;
        const char* name;
    };

    const Case cases[] {
        { "savePresetWithDialog", "Lead v1.2", "Lead v1.2" },
        { "savePresetWithDialog", "Warm.json", "Warm" },
        { "savePresetWithDialog", "Warm.JSON", "Warm" },
        { "savePresetWithDialog", "Bright.Tape.json", "Bright.Tape" },
        { "loadPresetFromFile", "Pad v2.1", "Pad v2.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        const auto chosen = elsewhere.getFile().getChildFile (c.chosen);
        // Loads need the chosen file to exist; only saves may create a file in the User folder.
        const auto saving = juce::String (c.function) == "savePresetWithDialog";

        if (! saving)
        {
            ASSERT_TRUE (chosen.replaceWithText (R"({"parameters": {"mix": 0.5}})"));
        }

        zenity.choose (chosen);
        EXPECT_EQ (resultText (dialogAnswer (c.function)), R"({"success": true, "name": ")" + juce::String (c.name) + R"("})");
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), juce::String (c.name));
        EXPECT_EQ (userFolder().getChildFile (juce::String (c.name) + ".json").existsAsFile(), saving);
    }

    EXPECT_EQ (userFolder().getChildFile ("Lead v1.json").loadFileAsString(), leadV1);
    // "Pad v2.1" was only loaded, so it is absent from the list, while every name saved through
    // the dialog appears.
    EXPECT_EQ (processor.presetManager.getPresetList().joinIntoString ("|"),
               juce::String ("70s Tape Wobble|Bright.Tape|Cassette Lo-Fi|Default|Hybrid Wobble Unison|Lead v1|Lead v1.2|Supersaw Synth|Thick Vocals|Warm"));
}

TEST_F (EditorDialogs, refusalsAndCancelsAnswerFalseAndChangeNothing)
{
    elsewhere.getFile().createDirectory();
    const auto notJson = elsewhere.getFile().getChildFile ("Broken.json");
    notJson.replaceWithText ("not json");

    struct Case
    {
        const char* function;
        juce::File chosen; // empty to cancel
    };

    // Cancelled save, cancelled load, a folder chosen, a file that is not there, and a file that
    // is not JSON.
    const Case cases[] {
        { "savePresetWithDialog", {} },
        { "loadPresetFromFile", {} },
        { "loadPresetFromFile", elsewhere.getFile() },
        { "loadPresetFromFile", elsewhere.getFile().getChildFile ("Missing.json") },
        { "loadPresetFromFile", notJson },
    };

    // Snapshot of every parameter, compared once all the cases have run.
    const auto stateBefore = processor.apvts.copyState().toXmlString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.function + (" " + c.chosen.getFullPathName()));

        if (c.chosen == juce::File())
            zenity.cancel();
        else
            zenity.choose (c.chosen);

        EXPECT_EQ (resultText (dialogAnswer (c.function)), R"({"success": false, "name": ""})");
    }

    EXPECT_EQ (processor.apvts.copyState().toXmlString(), stateBefore);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");
    // The dialogs may create the User folder, but it must stay empty.
    EXPECT_TRUE (userFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << "nothing written";
}

TEST_F (EditorDialogs, theSaveDialogOpensInsideTheUserFolderWithNoProposedName)
{
    // Before any user preset exists the folder is missing; a dialog started beside it would offer
    // "User" as the file name.
    ASSERT_FALSE (userFolder().exists());

    // Two saves check that a second dialog still has no proposed name; the load checks the folder
    // it starts in as well.
    for (const auto* function : { "savePresetWithDialog", "savePresetWithDialog", "loadPresetFromFile" })
    {
        SCOPED_TRACE (function);
        zenity.cancel();
        EXPECT_EQ (resultText (dialogAnswer (function)), R"({"success": false, "name": ""})");
        EXPECT_TRUE (userFolder().isDirectory());
        // Each dialog starts in the User folder, which is created first if it is missing.
        EXPECT_EQ (juce::File (zenity.folders().strings.getLast()), userFolder());
    }

    const auto calls = zenity.calls();
    ASSERT_EQ (calls.size(), 3);
    EXPECT_FALSE (calls[0].contains ("--filename")) << calls[0];
    EXPECT_FALSE (calls[1].contains ("--filename")) << calls[1];
    EXPECT_TRUE (calls[0].contains ("--save") && calls[0].contains ("--title=Save Preset"));
}

TEST_F (EditorDialogs, aNewDialogOrClosingTheEditorDropsTheOpenOneUnanswered)
{
    // The first dialog stays open and unanswered.
    zenity.stayOpen();
    const auto first = nextResultId++;
    page().pageInvokes ("savePresetWithDialog", {}, first);
    // Waits until the stub has really been called before the next dialog replaces it.
    pendrift::test::runMessageLoopUntil ([&] { return zenity.calls().size() == 1; });

    elsewhere.getFile().createDirectory();
    zenity.choose (elsewhere.getFile().getChildFile ("Second.json"));
    EXPECT_EQ (resultText (dialogAnswer ("savePresetWithDialog")), R"({"success": true, "name": "Second"})");
    // The replaced dialog's promise is never answered.
    EXPECT_TRUE (answersFor (first).empty());

    // Closing the editor with a dialog open drops the dialog: nothing is loaded or saved later.
    zenity.stayOpen();
    page().pageInvokes ("loadPresetFromFile", {}, nextResultId++);
    // The load dialog is the third zenity call of this test.
    pendrift::test::runMessageLoopUntil ([&] { return zenity.calls().size() == 3; });
    zenity.choose (elsewhere.getFile().getChildFile ("Second.json"));

    // Whatever the dialog had set going before the editor went has run once the messages already
    // waiting have; the chooser went with the editor, so nothing comes after them.
    editor.reset();
    pendrift::test::runPendingMessages();
    // The load chosen before the editor went still runs once the pending messages do; the one file
    // in User is the earlier save of Second.
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Second");
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false).size(), 1);
}

//==============================================================================
TEST (EditorResources, servesEveryPathOfTheTableWithItsTypeAndExactBytes)
{
    // The expected bytes are read from the source tree, which the resource table must match
    // exactly.
    const juce::File web { PENDRIFT_SOURCE_DIR "/web" };
    const juce::File pageLibrary { PENDRIFT_SOURCE_DIR "/node_modules/juce-framework-frontend-mirror/index.js" };

    const std::tuple<const char*, juce::File, const char*> table[] {
        { "/", web.getChildFile ("index.html"), "text/html" },
        { "/index.html", web.getChildFile ("index.html"), "text/html" },
        { "/js/juce/index.js", pageLibrary, "text/javascript" },
        { "/js/juce/check_native_interop.js", web.getChildFile ("js/juce/check_native_interop.js"), "text/javascript" },
        { "/modules/preset-manager.js", web.getChildFile ("modules/preset-manager.js"), "text/javascript" },
        { "/assets/paper1.jpg", web.getChildFile ("assets/paper1.jpg"), "image/jpeg" },
        { "/assets/slug.png", web.getChildFile ("assets/slug.png"), "image/png" },
    };

    for (const auto& [path, file, mimeType] : table)
    {
        SCOPED_TRACE (path);
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));

        const auto resource = PendriftAudioProcessorEditor::getResource (path);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, mimeType);
        ASSERT_EQ (resource->data.size(), expected.getSize());
        // Compares the exact bytes, not decoded text, since the table includes images.
        EXPECT_EQ (std::memcmp (resource->data.data(), expected.getData(), expected.getSize()), 0);
    }
}

TEST (EditorResources, answersEveryOtherPathWithNothingAndOneLogLine)
{
    // Case, a query string, a trailing slash, an unknown file, an empty path and a path without a
    // leading slash are each unmatched.
    for (const auto* path : { "/INDEX.html", "/index.html?x=1", "/index.html/", "/assets/other.png", "", "index.html" })
    {
        SCOPED_TRACE (path);
        pendrift::test::LogCapture log;
        EXPECT_FALSE (PendriftAudioProcessorEditor::getResource (path).has_value());
        // Each miss logs exactly one line naming the path as asked.
        EXPECT_EQ (log.lines, juce::StringArray ("Resource not found: " + juce::String (path)));
    }
}

TEST (EditorResources, eachAnswerIsAnIndependentCopy)
{
    auto first = PendriftAudioProcessorEditor::getResource ("/modules/preset-manager.js");
    ASSERT_TRUE (first.has_value());
    const auto original = textOf (first->data);
    // Writing into the first answer must leave the next answer for the same path unchanged.
    first->data[0] = std::byte { 'X' };

    const auto second = PendriftAudioProcessorEditor::getResource ("/modules/preset-manager.js");
    EXPECT_EQ (textOf (second->data), original);
}
