#include "e2e/HostedEditor.h"
#include "e2e/helper/ScriptSocketEnvironment.h"
#include "helpers/HostileInputs.h"
#include "helpers/MessageLoop.h"
#include "helpers/ProcessTable.h"
#include "helpers/ZenityStub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>

using namespace pendrift::test;

namespace
{
    const auto* const socketEnvironment = ::testing::AddGlobalTestEnvironment (new ScriptSocketEnvironment);

    /** After a failed check: the editors' state at that moment, beside the plug-in's log lines,
        which go to the standard error. */
    class EditorStateReport final : public ::testing::EmptyTestEventListener
    {
    public:
        void OnTestPartResult (const ::testing::TestPartResult& result) override
        {
            if (result.failed())
                std::cout << "  " << HostedEditor::describeHelpers() << std::endl;
        }
    };

    /** Puts the report in place once the test program has its listeners, so that it prints after
        the failure it is about. */
    class EditorStateReportEnvironment final : public ::testing::Environment
    {
    public:
        void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append (new EditorStateReport); }
    };

    const auto* const reportEnvironment = ::testing::AddGlobalTestEnvironment (new EditorStateReportEnvironment);

    /** The colours of a screenshot, every 16 pixels. */
    juce::SortedSet<juce::uint32> coloursOf (const juce::Image& image)
    {
        juce::SortedSet<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); y += 16)
            for (int x = 0; x < image.getWidth(); x += 16)
                colours.add (image.getPixelAt (x, y).getARGB());

        return colours;
    }

    // The page's dark frame colour (#1a1410), which the paper image covers.
    constexpr juce::uint32 pageFrameColour = 0xff1a1410;

    /** Whether the screenshot shows the page: the paper image all over, so many colours and never
        the frame colour. A blank or black embed would show only one colour. */
    bool showsThePage (const juce::Image& image)
    {
        const auto colours = coloursOf (image);
        return image.isValid() && colours.size() > 50 && ! colours.contains (pageFrameColour);
    }

    /** Records in the page each call of a native function and its answer, from now on, as
        window.nativeCalls; the scripts that read them as JSON text and that start a new record. */
    constexpr auto recordNativeCalls = R"(
        window.nativeCalls = [];
        const backend = window.__JUCE__.backend;
        const calls = new Map();
        const emit = backend.emitEvent.bind (backend);
        backend.emitEvent = (id, payload) => {
            if (id === '__juce__invoke') {
                const call = { name: payload.name };
                window.nativeCalls.push (call);
                calls.set (payload.resultId, call);
            }
            emit (id, payload);
        };
        backend.addEventListener ('__juce__complete', ({ promiseId, result }) => {
            if (calls.has (promiseId))
                calls.get (promiseId).answer = result;
        });
        return true;)";

    /** A native function's call and answer through the page's own channel to the plug-in: once
        answered, the plug-in has handled everything the page sent before. */
    constexpr auto roundTripThroughThePlugIn = R"(
        const backend = window.__JUCE__.backend;
        const resultId = 0x7fff0000 + Math.floor (Math.random() * 0xffff);
        return await new Promise (resolve => {
            backend.addEventListener ('__juce__complete', ({ promiseId }) => { if (promiseId === resultId) resolve (true); });
            backend.emitEvent ('__juce__invoke', { name: 'getCurrentPreset', params: [], resultId });
        });)";

    constexpr auto nativeCalls = "return JSON.stringify (window.nativeCalls);";
    constexpr auto forgetNativeCalls = "window.nativeCalls = [];";

    /** The page's read-outs, preset name and preset list as one object. */
    constexpr auto pageStateScript = R"(
        const text = id => document.getElementById (id).textContent;
        const readouts = {};
        for (const id of [ 'blend', 'wobble_rate', 'wobble_depth', 'unison_detune', 'unison_spread', 'mix',
                           'delay', 'feedback', 'random_amt', 'width' ])
            readouts[id] = text (id + '_value');
        return { readouts, preset: text ('presetName'),
                 list: [...document.querySelectorAll ('#presetDropdown .preset-dropdown-item')].map (e => e.textContent) };)";

    juce::String readout (HostedEditor& host, const char* id)
    {
        return host.run (juce::String ("return document.getElementById ('") + id + "_value').textContent;").value.toString();
    }

    bool click (HostedEditor& host, const char* elementId)
    {
        return host.run (juce::String ("document.getElementById ('") + elementId + "').click();").succeeded;
    }

    juce::File presetsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Pendrift/Presets");
    }

    /** Records what the host hears from the instance about one parameter. */
    struct GestureRecorder : juce::AudioProcessorListener
    {
        explicit GestureRecorder (int indexToWatch) : index (indexToWatch) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { changes += i == index ? 1 : 0; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events.add (i == index ? "begin" : "other"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events.add (i == index ? "end" : "other"); }

        int index;
        int changes = 0;
        juce::StringArray events;
    };

    constexpr auto defaultReadouts = R"({"blend": "50%", "wobble_rate": "2.0 Hz", "wobble_depth": "25 ct", "unison_detune": "15 ct",
        "unison_spread": "75%", "mix": "50%", "delay": "0 ms", "feedback": "0%", "random_amt": "15%", "width": "0%"})";

    const juce::StringArray factoryNames { "70s Tape Wobble", "Cassette Lo-Fi", "Default", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals" };

    juce::StringArray strings (const juce::var& array)
    {
        juce::StringArray result;

        if (auto* items = array.getArray())
            for (const auto& item : *items)
                result.add (item.toString());

        return result;
    }
}

TEST (EndToEnd, editorShowsTheLivePageAt600By480)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "these tests need an X display (scripts/test starts Xvfb)";

    HostedEditor host;
    ASSERT_TRUE (host.open());

    EXPECT_EQ (host.editor()->getWidth(), 600);
    EXPECT_EQ (host.editor()->getHeight(), 480);
    EXPECT_EQ (host.run ("return window.innerWidth + 'x' + window.innerHeight;").value.toString(), "600x480");
    EXPECT_EQ (host.run ("return document.visibilityState;").value.toString(), "visible");

    const auto state = host.run (pageStateScript).value;
    const auto expected = juce::JSON::parse (defaultReadouts);

    for (const auto& [id, text] : expected.getDynamicObject()->getProperties())
        EXPECT_EQ (state["readouts"][id].toString(), text.toString()) << id.toString();
    EXPECT_EQ (state["preset"].toString(), "Default");
    EXPECT_EQ (strings (state["list"]), factoryNames);

    const auto image = host.screenshotWhen ("e2e-editor.png", showsThePage);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 480);

    const auto colours = coloursOf (image);
    EXPECT_GT (colours.size(), 50);
    EXPECT_FALSE (colours.contains (pageFrameColour));
}

TEST (EndToEnd, openingTheEditorShowsNeitherBlackNorWhiteBeforeThePage)
{
    // What the X server shows, again and again, from the moment the window is up until the page is
    // ready. The page itself has neither (its dark frame colour never shows, and its paper is not
    // white); a blank embed, JUCE's grey, GTK's window or WebKit's empty view would.
    HostedEditor host;
    std::vector<juce::Image> frames;
    constexpr auto maximumFrames = 30;

    // A new X window shows whatever lay below it until JUCE has handled its first expose, which
    // the editor cannot hasten. A window of a colour of its own lies below, so that such pixels
    // are told apart from the editor's at any speed.
    constexpr juce::uint32 below = 0xffff00ff;

    struct Underlay final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (below)); }
    } underlay;

    underlay.setBounds (host.window().getPosition().x, host.window().getPosition().y, 600, 480);
    underlay.addToDesktop (0);
    underlay.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        const auto image = screenshotOf (underlay, artefactsFolder().getChildFile ("e2e-opening-below.png"));
        return image.isValid() && image.getPixelAt (0, 0).getARGB() == below && image.getPixelAt (599, 479).getARGB() == below;
    }, HostedEditor::pageTimeoutMs));

    // Frames until the page is ready, the first ones maybe from before JUCE's first expose.
    ASSERT_TRUE (host.open ([&]
    {
        if (frames.size() < maximumFrames && host.window().isShowing())
            frames.push_back (host.screenshot (artefactsFolder().getChildFile ("e2e-opening-" + juce::String ((int) frames.size()) + ".png")));
    }));

    // The page is ready: what the X server shows now must be the editor's through and through.
    const auto opened = [&]
    {
        const auto image = host.screenshot (artefactsFolder().getChildFile ("e2e-opened.png"));

        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
                if (image.getPixelAt (x, y).getARGB() == below)
                    return juce::Image();

        return image;
    };

    juce::Image last;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return (last = opened()).isValid(); }, HostedEditor::pageTimeoutMs)) << "the window still shows what lies below it";
    frames.push_back (last);
    ASSERT_GE (frames.size(), 3u);

    // Once drawn all over, the window never shows what lies below again.
    auto drawn = false;

    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const auto& frame = frames[i];
        ASSERT_TRUE (frame.isValid()) << "frame " << i;
        auto dark = 0, white = 0, undrawn = 0;

        for (int y = 0; y < frame.getHeight(); y += 4)
        {
            for (int x = 0; x < frame.getWidth(); x += 4)
            {
                const auto c = frame.getPixelAt (x, y);

                if (c.getARGB() == below)
                {
                    ++undrawn;
                    continue;
                }

                const auto lowest = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
                const auto highest = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
                dark += highest < 60 ? 1 : 0;
                white += lowest > 235 ? 1 : 0;
            }
        }

        EXPECT_EQ (dark, 0) << "frame " << i << " of " << frames.size();
        EXPECT_EQ (white, 0) << "frame " << i << " of " << frames.size();

        if (drawn)
            EXPECT_EQ (undrawn, 0) << "frame " << i << " of " << frames.size();

        drawn = drawn || undrawn == 0;
    }
}

TEST (EndToEnd, hostAutomationReachesThePage)
{
    HostedEditor host;
    ASSERT_TRUE (host.open());

    // wobble_rate: 0.1 to 10 Hz with a skew of 0.5, so the ends are exact.
    host.parameter ("Wobble Rate").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('wobble_rate_value').textContent;", "10.0 Hz"));
    host.parameter ("Wobble Rate").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('wobble_rate_value').textContent;", "0.1 Hz"));

    // Mono safe is on by default and greys the width slider; the host turns it off and on again.
    const auto widthSlider = R"(
        const c = document.getElementById ('width').parentElement;
        return [c.classList.contains ('disabled'), getComputedStyle (c).opacity, document.getElementById ('width_value').textContent].join (' ');)";

    host.parameter ("Width").setValueNotifyingHost (0.75f);
    EXPECT_TRUE (host.waitFor (widthSlider, "true 0.4 0%"));

    // What the X server shows agrees: the slider's track is fainter while greyed.
    const auto track = host.run (R"(const r = document.getElementById ('width').getBoundingClientRect();
                                    return [Math.round (r.x), Math.round (r.y), Math.round (r.width), Math.round (r.height)];)").value;
    ASSERT_TRUE (track.isArray());

    const auto darkness = [&track] (const juce::Image& image)
    {
        double sum = 0.0;

        for (int x = (int) track[0]; x < (int) track[0] + (int) track[2]; ++x)
            for (int y = (int) track[1]; y < (int) track[1] + (int) track[3]; ++y)
                sum += 1.0 - image.getPixelAt (x, y).getPerceivedBrightness();

        return sum;
    };

    const auto greyed = host.screenshotWhen ("e2e-mono-safe-on.png", showsThePage);
    ASSERT_TRUE (showsThePage (greyed));

    host.parameter ("Mono Safe").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (host.waitFor (widthSlider, "false 1 150%"));
    const auto fainterWhileGreyed = [&] (const juce::Image& active) { return darkness (active) > darkness (greyed) * 1.2; };
    const auto active = host.screenshotWhen ("e2e-mono-safe-off.png", fainterWhileGreyed);
    ASSERT_TRUE (active.isValid());
    EXPECT_GT (darkness (active), darkness (greyed) * 1.2);

    host.parameter ("Mono Safe").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (host.waitFor (widthSlider, "true 0.4 0%"));
}

TEST (EndToEnd, editorWhoseBrowserDiedShowsThePageAgainWithTheCurrentValues)
{
    HostedEditor host;
    ASSERT_TRUE (host.open());

    const auto rate = "return document.getElementById ('wobble_rate_value').textContent;";
    host.parameter ("Wobble Rate").setValueNotifyingHost (1.0f);
    ASSERT_TRUE (host.waitFor (rate, "10.0 Hz"));

    for (const auto killWebProcess : { true, false })
    {
        SCOPED_TRACE (killWebProcess ? "web process killed" : "helper killed");
        auto victim = host.helperProcess();

        if (killWebProcess)
            victim = ProcessTable::webProcessOf (victim);

        ASSERT_NE (victim, 0);
        kill (victim, SIGKILL);

        ASSERT_TRUE (host.waitForNewHelper());
        EXPECT_EQ (host.run (rate).value.toString(), "10.0 Hz");
        EXPECT_EQ (host.run ("return document.visibilityState;").value.toString(), "visible");
    }
}

/** Tests that drive the X server's real pointer, and so run alone. */
TEST (EndToEndInput, draggingTheMixKnobChangesMixInOneGesture)
{
    HostedEditor host;
    ASSERT_TRUE (host.open());

    auto& mix = host.parameter ("Mix");
    GestureRecorder recorder (mix.getParameterIndex());
    host.plugin().addListener (&recorder);

    const auto start = host.screenCentreOf ("#mix_knob .knob-visual");
    ASSERT_FALSE (start.isOrigin());
    ASSERT_TRUE (showsThePage (host.screenshotWhen ("e2e-drag-page.png", showsThePage))) << "the pointer's events would miss the page";

    // 40 pixels up is a fifth of the knob's travel: 50% becomes 70%. Each step waits for the page
    // to have moved the knob, so that every step is a change of its own.
    const auto said = [&recorder] { return recorder.events.joinIntoString (" ") + ", " + juce::String (recorder.changes) + " change(s)"; };
    ASSERT_TRUE (runCommand ({ "xdotool", "mousemove", juce::String (start.x), juce::String (start.y), "mousedown", "1" }));

    // A check that fails with the button down would leave it down for the tests after this one.
    auto buttonDown = true;
    const juce::ScopeGuard releaseButton { [&buttonDown] { if (buttonDown) runCommand ({ "xdotool", "mouseup", "1" }); } };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.events.contains ("begin"); }, HostedEditor::answerTimeoutMs)) << said();

    for (int dy = 5; dy <= 40; dy += 5)
    {
        const auto changesBefore = recorder.changes;
        ASSERT_TRUE (runCommand ({ "xdotool", "mousemove", juce::String (start.x), juce::String (start.y - dy) }));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.changes > changesBefore; }, HostedEditor::answerTimeoutMs))
            << dy << " pixels up: " << said();
    }

    ASSERT_TRUE (runCommand ({ "xdotool", "mouseup", "1" }));
    buttonDown = false;

    EXPECT_TRUE (runMessageLoopUntil ([&] { return recorder.events.contains ("end"); }, HostedEditor::answerTimeoutMs)) << said();
    EXPECT_TRUE (host.run (roundTripThroughThePlugIn).value == juce::var (true)) << "no answer from the plug-in";
    host.plugin().removeListener (&recorder);

    EXPECT_NEAR (mix.getValue(), 0.7f, 0.006f);
    EXPECT_EQ (recorder.events, juce::StringArray ("begin", "end"));
    EXPECT_GT (recorder.changes, 1);
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('mix_value').textContent;", "70%"));
}

TEST (EndToEndInput, clickingNextInThePresetBarLoadsTheNextPreset)
{
    HostedEditor host;
    ASSERT_TRUE (host.open());

    const auto next = host.screenCentreOf ("#nextPreset");
    ASSERT_FALSE (next.isOrigin());
    ASSERT_TRUE (showsThePage (host.screenshotWhen ("e2e-click-page.png", showsThePage))) << "the pointer's events would miss the page";
    ASSERT_TRUE (runCommand ({ "xdotool", "mousemove", juce::String (next.x), juce::String (next.y), "click", "1" }));

    EXPECT_TRUE (host.waitFor ("return document.getElementById ('presetName').textContent;", "Hybrid Wobble Unison"));
    EXPECT_NEAR (host.parameter ("Mix").getValue(), 0.55f, 1.0e-4f);
    EXPECT_NEAR (host.parameter ("Width").getValue(), 0.65f, 1.0e-4f);
    EXPECT_NEAR (host.parameter ("Pre-Delay").getValue(), 0.16f, 1.0e-4f);
    EXPECT_EQ (host.parameter ("Mono Safe").getValue(), 0.0f);
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('mix_value').textContent;", "55%"));
}

TEST (EndToEnd, presetListSaveDialogAndLoadingAFileFromElsewhere)
{
    ZenityStub zenity;
    HostedEditor host;
    ASSERT_TRUE (host.open());

    // The list, as the bar shows it when opened.
    ASSERT_TRUE (click (host, "presetName"));
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('presetDropdown').classList.contains ('open');", true));
    EXPECT_EQ (strings (host.run (pageStateScript).value["list"]), factoryNames);

    // Save through the dialog.
    host.parameter ("Mix").setValueNotifyingHost (0.3f);
    const auto saved = presetsFolder().getChildFile ("User/My Sound.json");
    zenity.choose (saved);
    ASSERT_TRUE (click (host, "savePreset"));
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('presetName').textContent;", "My Sound"));
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_NEAR ((double) juce::JSON::parse (saved)["parameters"]["mix"], 0.3, 1.0e-4);

    auto expectedList = factoryNames;
    expectedList.add ("My Sound");
    expectedList.sort (true);
    // The name shows at once; the list follows when the bar's refresh has come back.
    EXPECT_TRUE (host.waitFor ("return [...document.querySelectorAll ('#presetDropdown .preset-dropdown-item')].map (e => e.textContent).join ('|');",
                               expectedList.joinIntoString ("|")));

    // Load a file from a folder the plug-in does not know.
    const juce::TemporaryFile elsewhereFolder;
    const auto elsewhere = elsewhereFolder.getFile().getChildFile ("Far Away.json");
    elsewhere.getParentDirectory().createDirectory();
    ASSERT_TRUE (elsewhere.replaceWithText (R"({"parameters": {"mix": 0.9, "blend": 0.2}, "version": "1.0.0", "plugin": "Pendrift"})"));
    zenity.choose (elsewhere);
    ASSERT_TRUE (click (host, "loadPreset"));
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('presetName').textContent;", "Far Away"));
    EXPECT_NEAR (host.parameter ("Mix").getValue(), 0.9f, 1.0e-4f);
    EXPECT_NEAR (host.parameter ("Blend").getValue(), 0.2f, 1.0e-4f);
    EXPECT_TRUE (host.waitFor ("return document.getElementById ('mix_value').textContent;", "90%")) << readout (host, "mix");
    EXPECT_EQ (zenity.calls().size(), 2);
    elsewhereFolder.getFile().deleteRecursively();
}

TEST (EndToEnd, stateSavedWithTheEditorOpenComesBackInASecondInstance)
{
    juce::MemoryBlock state;

    {
        HostedEditor first;
        ASSERT_TRUE (first.open());
        EXPECT_TRUE (first.run ("return await new Promise (resolve => { document.getElementById ('presetDropdown').classList.add ('open');"
                                " [...document.querySelectorAll ('.preset-dropdown-item')].find (e => e.textContent === 'Thick Vocals').click();"
                                " setTimeout (() => resolve (true), 0); });").succeeded);
        ASSERT_TRUE (first.waitFor ("return document.getElementById ('presetName').textContent;", "Thick Vocals"));

        first.parameter ("Mix").setValueNotifyingHost (0.3f);
        first.parameter ("Blend").setValueNotifyingHost (0.8f);
        first.parameter ("Wobble Rate").setValueNotifyingHost (1.0f);
        first.parameter ("Mono Safe").setValueNotifyingHost (0.0f);
        first.parameter ("Width").setValueNotifyingHost (0.75f);
        ASSERT_TRUE (first.waitFor ("return document.getElementById ('width_value').textContent;", "150%"));

        first.plugin().getStateInformation (state);
    }

    HostedEditor second ({ 660, 520 });
    second.plugin().setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (second.open());

    const auto shown = second.run (pageStateScript).value;
    EXPECT_EQ (shown["preset"].toString(), "Thick Vocals");
    EXPECT_EQ (shown["readouts"]["mix"].toString(), "30%");
    EXPECT_EQ (shown["readouts"]["blend"].toString(), "80%");
    EXPECT_EQ (shown["readouts"]["wobble_rate"].toString(), "10.0 Hz");
    EXPECT_EQ (shown["readouts"]["width"].toString(), "150%");
    EXPECT_EQ (second.run ("return document.getElementById ('mono_safe').classList.contains ('active');").value, juce::var (false));
}

TEST (EndToEnd, editorsOpenAndCloseWithoutLeavingHelpersOrGrowing)
{
    constexpr int cycles = 30;
    constexpr int warmUpCycles = 5;
    long long residentAfterWarmUp = 0;

    {
        HostedEditor host;

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            SCOPED_TRACE (cycle);
            ASSERT_TRUE (host.open());
            const auto helper = host.helperProcess();
            host.close();
            ASSERT_TRUE (runMessageLoopUntil ([helper] { return ! ProcessTable::isRunning (helper); }, HostedEditor::answerTimeoutMs));

            if (cycle + 1 == warmUpCycles)
                residentAfterWarmUp = ProcessTable::residentBytes();
        }

        // JUCE's allocators and caches settle in the first cycles; a leak of an editor, its browser
        // or its helper's channel would go on growing with every one after them.
        const auto growth = ProcessTable::residentBytes() - residentAfterWarmUp;
        RecordProperty ("residentBytesAfterWarmUp", std::to_string (residentAfterWarmUp));
        RecordProperty ("residentGrowthBytes", std::to_string (growth));
        EXPECT_LT (growth, 4ll * 1024 * 1024) << growth / 1024 << " KiB over " << cycles - warmUpCycles << " cycles";
    }

    EXPECT_TRUE (runMessageLoopUntil ([] { return HostedEditor::runningHelpers().isEmpty(); }, HostedEditor::answerTimeoutMs));

    // Two instances with their editors open together keep to their own parameters.
    {
        HostedEditor left, right ({ 660, 520 });
        ASSERT_TRUE (left.open());
        ASSERT_TRUE (right.open());
        EXPECT_EQ (HostedEditor::runningHelpers().size(), 2);
        EXPECT_NE (left.helperProcess(), right.helperProcess());

        left.parameter ("Mix").setValueNotifyingHost (0.2f);
        right.parameter ("Mix").setValueNotifyingHost (0.8f);
        EXPECT_TRUE (left.waitFor ("return document.getElementById ('mix_value').textContent;", "20%"));
        EXPECT_TRUE (right.waitFor ("return document.getElementById ('mix_value').textContent;", "80%"));
    }

    EXPECT_TRUE (runMessageLoopUntil ([] { return HostedEditor::runningHelpers().isEmpty(); }, HostedEditor::answerTimeoutMs));
    EXPECT_TRUE (runMessageLoopUntil ([] { return ProcessTable::unreapedChildren().empty(); }, HostedEditor::answerTimeoutMs))
        << ProcessTable::unreapedChildren().size() << " helper(s) ended and not reaped";
}

TEST (EndToEnd, aPresetNestedTooDeepIsRefusedWhereverThePageReachesIt)
{
    // 100 000 brackets, under the size limit: once enough to overflow the stack of JUCE's parser.
    const auto deep = presetsFolder().getChildFile ("User/Deep.json");
    ASSERT_TRUE (deep.getParentDirectory().createDirectory());
    ASSERT_TRUE (deep.replaceWithText (hostileInputs::deeplyNestedJson()));

    ZenityStub zenity;
    HostedEditor host;
    ASSERT_TRUE (host.open());
    host.parameter ("Mix").setValueNotifyingHost (0.3f);
    const auto presetName = "return document.getElementById ('presetName').textContent;";

    // From the list, as "previous" of "Default" (the list runs ... "Deep", "Default" ...) and by
    // LOAD; each time the plug-in answers that it did not load it.
    ASSERT_TRUE (host.run (recordNativeCalls).succeeded);
    EXPECT_TRUE (host.run ("document.getElementById ('presetDropdown').classList.add ('open');"
                           " [...document.querySelectorAll ('.preset-dropdown-item')].find (e => e.textContent === 'Deep').click();").succeeded);
    EXPECT_TRUE (host.waitFor (nativeCalls, R"([{"name":"loadPreset","answer":false}])"));
    ASSERT_TRUE (host.run (forgetNativeCalls).succeeded);
    ASSERT_TRUE (click (host, "prevPreset"));
    EXPECT_TRUE (host.waitFor (nativeCalls, R"([{"name":"selectPreviousPreset","answer":"Deep"},{"name":"loadPreset","answer":false}])"));
    ASSERT_TRUE (host.run (forgetNativeCalls).succeeded);
    zenity.choose (deep);
    ASSERT_TRUE (click (host, "loadPreset"));
    EXPECT_TRUE (host.waitFor (nativeCalls, R"([{"name":"loadPresetFromFile","answer":{"success":false,"name":""}}])"));
    EXPECT_EQ (zenity.calls().size(), 1);

    EXPECT_TRUE (host.waitFor (presetName, "Default"));
    EXPECT_NEAR (host.parameter ("Mix").getValue(), 0.3f, 1.0e-4f);

    // The plug-in still answers: the next preset loads.
    ASSERT_TRUE (click (host, "nextPreset"));
    EXPECT_TRUE (host.waitFor (presetName, "Hybrid Wobble Unison"));
}
