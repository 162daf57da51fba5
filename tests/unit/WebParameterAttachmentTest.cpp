/*
 * Tests that JUCE web relays and parameter attachments carry values both ways between the test
 * processor's four parameters and a test browser engine that records what reaches the page. Each
 * test builds the WebAttachments fixture, clears what setup sent with forgetWhatWasSent, then
 * drives either the page (pageSendsRelayEvent, pagePosts) or the parameters (setPlain, automate).
 * It then checks the gesture calls the host recorded and the "valueChanged" events the page
 * received. The later tests also step display frames, to check that bursts of host changes reach
 * the page coalesced to each parameter's newest value, and that nothing goes out while the view is
 * hidden or a script is still unanswered.
 */
#include "helpers/HostRecorder.h"
#include "helpers/JucePrinters.h"
#include "helpers/MessageLoop.h"
#include "helpers/TestBrowserEngine.h"
#include "helpers/WebTestProcessor.h"
#include "webview/JuceWebBrowser.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using pendrift::test::HostRecorder;
using pendrift::test::TestBrowserEngine;

namespace
{
    // Keeps the given order, so the result compares directly with HostRecorder::calls, whose
    // entries the tests write as "begin N", "set N value" and "end N".
    juce::StringArray expectedCalls (std::initializer_list<juce::String> calls)
    {
        juce::StringArray strings;

        for (const auto& call : calls)
            strings.add (call);

        return strings;
    }

    // The processor's parameter indices, as they appear in the host's call strings and as
    // "parameterIndex" in propertiesChanged payloads; for example, era gives "begin 2".
    constexpr auto rateIndex = 0, mixIndex = 1, eraIndex = 2, syncIndex = 3;

    /** A browser joined to the test processor's four parameters the way an editor joins them:
        relays, the browser, then the attachments, and the browser made visible last. */
    class WebAttachments : public ::testing::Test
    {
    protected:
        // The browser takes its options from every relay, so the relays must exist before it is
        // built. The attachments then join each relay to its parameter.
        WebAttachments()
        {
            browser = std::make_unique<juce::WebBrowserComponent> (juce::WebBrowserComponent::Options {}
                                                                       .withNativeIntegrationEnabled()
                                                                       .withOptionsFrom (rateRelay)
                                                                       .withOptionsFrom (mixRelay)
                                                                       .withOptionsFrom (eraRelay)
                                                                       .withOptionsFrom (syncRelay));
            // The third argument is the undo manager; none is given to any of the four
            // attachments.
            rateAttachment = std::make_unique<juce::WebSliderParameterAttachment> (*processor.rate, rateRelay, nullptr);
            mixAttachment = std::make_unique<juce::WebSliderParameterAttachment> (*processor.mix, mixRelay, nullptr);
            eraAttachment = std::make_unique<juce::WebComboBoxParameterAttachment> (*processor.era, eraRelay, nullptr);
            syncAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (*processor.sync, syncRelay, nullptr);
            // Visibility matters: the hidden-browser test shows that nothing reaches the page
            // while the browser is hidden, so every test relies on this line.
            browser->setVisible (true);
            // The host listens only from here, so host.calls never holds anything caused by the
            // fixture's setup.
            processor.addListener (&host);
        }

        // Members are destroyed only after this body runs, so the processor stops calling the host
        // recorder before the recorder is gone.
        ~WebAttachments() override { processor.removeListener (&host); }

        // The engine that the installer created for the fixture's browser; it is the one all page
        // events are recorded on.
        TestBrowserEngine& page() const { return engines.engine(); }

        /** Sets a parameter from its plain value, as automation would. */
        static void setPlain (juce::RangedAudioParameter& parameter, float plainValue)
        {
            // Goes through setValueNotifyingHost, so the host recorder and the attachments are
            // both told, as they would be for a real parameter change.
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
        }

        /** Values of the "valueChanged" events sent to the page for an event id. */
        std::vector<juce::var> valuesSentTo (const juce::String& eventId) const
        {
            // Keeps only the "valueChanged" events, in the order sent, and drops
            // "propertiesChanged" and any other event type.
            std::vector<juce::var> values;

            for (const auto& event : page().eventsFor (eventId))
                if (event.payload["eventType"] == juce::var ("valueChanged"))
                    values.push_back (event.payload["value"]);

            return values;
        }

        // Clears both records, so each test's assertions see only the traffic that the test itself
        // caused.
        void forgetWhatWasSent()
        {
            page().pageEvents.clear();
            host.calls.clear();
        }

        // Declared first, so it is constructed before and destroyed after every other member;
        // hasEngine() turns false once the browser is destroyed.
        TestBrowserEngine::Installer engines;
        pendrift::test::WebTestProcessor processor;
        HostRecorder host;
        // Each relay's name becomes part of its event id, for example "__juce__sliderrate",
        // "__juce__comboBoxera" and "__juce__togglesync".
        juce::WebSliderRelay rateRelay { "rate" }, mixRelay { "mix" };
        juce::WebComboBoxRelay eraRelay { "era" };
        juce::WebToggleButtonRelay syncRelay { "sync" };
        std::unique_ptr<juce::WebBrowserComponent> browser;
        std::unique_ptr<juce::WebSliderParameterAttachment> rateAttachment, mixAttachment;
        std::unique_ptr<juce::WebComboBoxParameterAttachment> eraAttachment;
        std::unique_ptr<juce::WebToggleButtonParameterAttachment> syncAttachment;
    };

    // Four decimals, matching how the host recorder writes "set" entries, for example "set 3
    // 1.0000".
    juce::String normalisedText (const juce::RangedAudioParameter& parameter, float plainValue)
    {
        return juce::String (parameter.convertTo0to1 (plainValue), 4);
    }
}

TEST_F (WebAttachments, answerARequestForTheInitialUpdateWithPropertiesThenTheCurrentValue)
{
    setPlain (*processor.rate, 5.0f);
    setPlain (*processor.era, 2.0f);
    setPlain (*processor.sync, 1.0f);
    forgetWhatWasSent();

    // Each relay answers on its own event id, so the three answers can be checked one id at a
    // time.
    for (const auto* eventId : { "__juce__sliderrate", "__juce__comboBoxera", "__juce__togglesync" })
        page().pageSendsRelayEvent (eventId, "requestInitialUpdate");

    const auto slider = page().eventsFor ("__juce__sliderrate");
    ASSERT_EQ (slider.size(), 2u);
    const auto& sliderProperties = slider[0].payload;
    EXPECT_EQ (sliderProperties["eventType"], juce::var ("propertiesChanged"));
    EXPECT_NEAR ((double) sliderProperties["start"], 0.1, 1.0e-6);
    EXPECT_NEAR ((double) sliderProperties["end"], 20.0, 1.0e-6);
    EXPECT_NEAR ((double) sliderProperties["skew"], 0.5, 1.0e-6);
    EXPECT_NEAR ((double) sliderProperties["interval"], 0.01, 1.0e-6);
    EXPECT_EQ (sliderProperties["name"], juce::var ("Rate"));
    EXPECT_EQ (sliderProperties["label"], juce::var ("Hz"));
    // The cast makes this compare against the base AudioProcessorParameter's step count.
    EXPECT_EQ ((int) sliderProperties["numSteps"], static_cast<juce::AudioProcessorParameter&> (*processor.rate).getNumSteps());
    EXPECT_EQ ((int) sliderProperties["parameterIndex"], rateIndex);
    EXPECT_EQ (slider[1].payload["eventType"], juce::var ("valueChanged"));
    EXPECT_NEAR ((double) slider[1].payload["value"], 5.0, 1.0e-5); // the plain value

    const auto combo = page().eventsFor ("__juce__comboBoxera");
    ASSERT_EQ (combo.size(), 2u);
    EXPECT_EQ (combo[0].payloadJson, R"({"eventType": "propertiesChanged", "name": "Era", "parameterIndex": 2, "choices": ["Tape", "Vinyl", "Radio"]})");
    // A combo value is the normalised index: index 2 of 3 choices gives 2 / (3 - 1) = 1.0.
    EXPECT_EQ (combo[1].payloadJson, R"({"eventType": "valueChanged", "value": 1.0})"); // choice 2 of 3

    const auto toggle = page().eventsFor ("__juce__togglesync");
    ASSERT_EQ (toggle.size(), 2u);
    EXPECT_EQ (toggle[0].payloadJson, R"({"eventType": "propertiesChanged", "name": "Sync", "parameterIndex": 3})");
    EXPECT_EQ (toggle[1].payloadJson, R"({"eventType": "valueChanged", "value": true})");
}

TEST_F (WebAttachments, aSliderDragSetsTheSnappedValueInsideItsGestureAndEchoesIt)
{
    forgetWhatWasSent();

    page().pageSendsRelayEvent ("__juce__sliderrate", "sliderDragStarted");
    // With an interval of 0.01, the value 5.004 snaps to 5.00, so both the host's "set" and the
    // echo to the page carry 5.0, not 5.004.
    page().pageSendsRelayEvent ("__juce__sliderrate", "valueChanged", 5.004);
    page().pageSendsRelayEvent ("__juce__sliderrate", "valueChanged", 7.5);
    page().pageSendsRelayEvent ("__juce__sliderrate", "sliderDragEnded");

    EXPECT_NEAR (processor.rate->get(), 7.5f, 1.0e-4f);
    EXPECT_EQ (host.calls, expectedCalls ({ "begin 0",
                                                "set 0 " + normalisedText (*processor.rate, 5.0f),
                                                "set 0 " + normalisedText (*processor.rate, 7.5f),
                                                "end 0" }));

    const auto echoed = valuesSentTo ("__juce__sliderrate");
    ASSERT_EQ (echoed.size(), 2u);
    EXPECT_NEAR ((double) echoed[0], 5.0, 1.0e-5); // snapped to the 0.01 step
    EXPECT_NEAR ((double) echoed[1], 7.5, 1.0e-5);
}

TEST_F (WebAttachments, aComboBoxValueIsClampedSnappedToAChoiceAndSetAsACompleteGesture)
{
    struct Case
    {
        double sent;
        int expectedIndex;
        bool changes;
    };

    // The cases share one processor and run in order, so each expectation depends on the index the
    // previous case left. Sent values scale by 2: 0.5 gives index 1, and 0.74 gives 1.48, which
    // rounds to the current index 1.
    const Case cases[] = {
        { 0.5, 1, true },   // index 1 of 3
        { 0.74, 1, false }, // nearest choice is the current one: no gesture
        { 1.7, 2, true },   // clamped to the last choice
        { -0.3, 0, true },  // clamped to the first
        { 0.0, 0, false },
    };

    for (const auto& c : cases)
    {
        forgetWhatWasSent();
        page().pageSendsRelayEvent ("__juce__comboBoxera", "valueChanged", c.sent);

        SCOPED_TRACE (c.sent);
        EXPECT_EQ (processor.era->getIndex(), c.expectedIndex);

        if (c.changes)
        {
            // The normalised index, so index 1 gives "0.5000" and index 2 gives "1.0000".
            const auto normalised = juce::String (c.expectedIndex / 2.0f, 4);
            EXPECT_EQ (host.calls, expectedCalls ({ "begin 2", "set 2 " + normalised, "end 2" }));
            EXPECT_EQ (valuesSentTo ("__juce__comboBoxera"), std::vector<juce::var> { c.expectedIndex / 2.0 });
        }
        else
        {
            EXPECT_TRUE (host.calls.isEmpty()) << host.calls.joinIntoString (", ");
            EXPECT_TRUE (valuesSentTo ("__juce__comboBoxera").empty());
        }
    }
}

TEST_F (WebAttachments, aToggleSetsOneOrZeroAsACompleteGestureAndEchoesIt)
{
    forgetWhatWasSent();
    page().pageSendsRelayEvent ("__juce__togglesync", "valueChanged", true);

    EXPECT_TRUE (processor.sync->get());
    EXPECT_EQ (host.calls, expectedCalls ({ "begin 3", "set 3 1.0000", "end 3" }));
    EXPECT_EQ (valuesSentTo ("__juce__togglesync"), std::vector<juce::var> { true });

    forgetWhatWasSent();
    page().pageSendsRelayEvent ("__juce__togglesync", "valueChanged", false);

    EXPECT_FALSE (processor.sync->get());
    EXPECT_EQ (host.calls, expectedCalls ({ "begin 3", "set 3 0.0000", "end 3" }));
}

TEST_F (WebAttachments, aValueApproximatelyEqualToTheCurrentOneSetsNothing)
{
    // Leaves mix at 0.3 and sync on; era is left untouched, and sending 0.0 for it below is also
    // expected to change nothing.
    processor.mix->setValueNotifyingHost (0.3f);
    processor.sync->setValueNotifyingHost (1.0f);
    forgetWhatWasSent();

    // One step of float away from the current value: not equal, but approximately so.
    const auto nextToCurrent = std::nextafter (0.3f, 1.0f);
    // The drag still opens and closes a gesture even though no value inside it is set.
    page().pageSendsRelayEvent ("__juce__slidermix", "sliderDragStarted");
    page().pageSendsRelayEvent ("__juce__slidermix", "valueChanged", (double) nextToCurrent);
    page().pageSendsRelayEvent ("__juce__slidermix", "sliderDragEnded");
    page().pageSendsRelayEvent ("__juce__togglesync", "valueChanged", true);
    page().pageSendsRelayEvent ("__juce__comboBoxera", "valueChanged", 0.0);

    EXPECT_EQ (processor.mix->get(), 0.3f);
    EXPECT_EQ (host.calls, expectedCalls ({ "begin 1", "end 1" })); // the drag's gesture only
    EXPECT_TRUE (page().pageEvents.empty());
}

TEST_F (WebAttachments, aParameterChangedOnTheMessageThreadReachesThePageAtOnce)
{
    forgetWhatWasSent();

    setPlain (*processor.rate, 12.5f);
    setPlain (*processor.era, 1.0f);
    setPlain (*processor.sync, 1.0f);

    ASSERT_EQ (valuesSentTo ("__juce__sliderrate").size(), 1u);
    EXPECT_NEAR ((double) valuesSentTo ("__juce__sliderrate")[0], 12.5, 1.0e-4);
    EXPECT_EQ (valuesSentTo ("__juce__comboBoxera"), std::vector<juce::var> { 0.5 });
    EXPECT_EQ (valuesSentTo ("__juce__togglesync"), std::vector<juce::var> { true });
}

TEST_F (WebAttachments, aParameterChangedOnAnotherThreadReachesThePageFromTheMessageThread)
{
    forgetWhatWasSent();

    // Joined before checking, so the parameter has been set on the other thread before the page is
    // examined.
    std::thread automation ([this] { setPlain (*processor.rate, 3.0f); });
    automation.join();

    EXPECT_TRUE (page().pageEvents.empty()); // posted, not sent from the other thread
    // Spins the message loop until the page has an event; the assertion fails if that never
    // happens.
    ASSERT_TRUE (pendrift::test::runMessageLoopUntil ([this] { return ! page().pageEvents.empty(); }));

    ASSERT_EQ (page().pageEvents.size(), 1u);
    EXPECT_TRUE (page().pageEvents[0].onMessageThread);
    EXPECT_NEAR ((double) valuesSentTo ("__juce__sliderrate").at (0), 3.0, 1.0e-4);
}

TEST_F (WebAttachments, nothingIsSentWhileTheBrowserIsHiddenButPageEventsStillArrive)
{
    // Hiding the browser blocks outgoing events only; the page's own events below still set the
    // parameter.
    browser->setVisible (false);
    forgetWhatWasSent();

    setPlain (*processor.rate, 2.0f);
    page().pageSendsRelayEvent ("__juce__togglesync", "requestInitialUpdate");
    page().pageSendsRelayEvent ("__juce__togglesync", "valueChanged", true);

    EXPECT_TRUE (page().pageEvents.empty());
    EXPECT_TRUE (processor.sync->get());

    // Once the browser is visible again, only the new change goes out, not the change made while
    // it was hidden.
    browser->setVisible (true);
    setPlain (*processor.rate, 4.0f);
    EXPECT_EQ (valuesSentTo ("__juce__sliderrate").size(), 1u);
}

TEST_F (WebAttachments, relaysStopSendingWhenTheirBrowserIsDestroyed)
{
    // With the browser destroyed, this test passes only if the parameter changes and the relay's
    // setValue below complete without a page to send to.
    browser.reset();
    ASSERT_FALSE (engines.hasEngine());

    // The attachments still forward parameter changes to their relays, which have nowhere to
    // send them.
    setPlain (*processor.rate, 6.0f);
    setPlain (*processor.era, 1.0f);
    setPlain (*processor.sync, 1.0f);
    rateRelay.setValue (1.0f);
}

TEST_F (WebAttachments, aNumberTooLargeForADoubleFromThePageSetsNothing)
{
    forgetWhatWasSent();

    // JSON has no infinity, but 1e999 reads as one; a parameter range has no place for it.
    for (const auto* eventId : { "__juce__sliderrate", "__juce__comboBoxera" })
        for (const auto* value : { "1e999", "-1e999" })
            page().pagePosts (juce::String (R"({"eventId": ")") + eventId + R"(", "payload": {"eventType": "valueChanged", "value": )" + value + "}}");

    EXPECT_TRUE (host.calls.isEmpty()) << host.calls.joinIntoString (", ");
}

namespace
{
    /** The value each relay of the fixture shows for its parameter's current value, computed the
        way its attachment computes it. */
    std::map<juce::String, juce::var> shownValues (const pendrift::test::WebTestProcessor& processor)
    {
        // Converts the parameter's current normalised value back to its plain value.
        const auto plain = [] (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); };

        // Matches how each attachment reports its value: a slider sends the plain value, a combo
        // box sends the normalised value of its snapped choice, and a toggle sends whether the
        // plain value is at least 0.5.
        return { { "__juce__sliderrate", (double) plain (*processor.rate) },
                 { "__juce__slidermix", (double) plain (*processor.mix) },
                 { "__juce__comboBoxera", (double) processor.era->convertTo0to1 (plain (*processor.era)) },
                 { "__juce__togglesync", plain (*processor.sync) >= 0.5f } };
    }

    /** Sets every parameter of the fixture to a value that differs from step to step. */
    void automate (pendrift::test::WebTestProcessor& processor, int step)
    {
        // Cycles of 997 and 1009 spread the values over the range; era cycles through 0, 0.5 and
        // 1, and sync alternates. For example, step 1 gives rate 1/996, era 0.5 and sync 1.
        processor.rate->setValueNotifyingHost ((float) (step % 997) / 996.0f);
        processor.mix->setValueNotifyingHost ((float) (step % 1009) / 1008.0f);
        processor.era->setValueNotifyingHost ((float) (step % 3) / 2.0f);
        processor.sync->setValueNotifyingHost ((float) (step % 2));
    }
}

TEST_F (WebAttachments, aBurstOfHostChangesReachesThePageAtMostOncePerFrameAndEndsOnTheNewestValues)
{
    constexpr auto changes = 10000;

    // The whole burst within one frame, a hundred changes per frame, and one per frame.
    for (const auto changesPerFrame : { changes, 100, 1 })
    {
        SCOPED_TRACE (changesPerFrame);
        // Drains any frames the previous pass left pending, then resets the counters, so each pass
        // is measured on its own.
        page().displayFramesUntilIdle();
        forgetWhatWasSent();
        page().eventScripts = 0;
        auto frames = 0;

        for (auto step = 1; step <= changes; ++step)
        {
            automate (processor, step + changesPerFrame);

            // A frame is counted only when displayFrame reports that something ticked.
            if (step % changesPerFrame == 0 && page().displayFrame())
                ++frames;
        }

        // Also counts the frames needed to flush the values that were still pending.
        frames += page().displayFramesUntilIdle();

        for (const auto& [eventId, finalValue] : shownValues (processor))
        {
            SCOPED_TRACE (eventId);
            const auto values = valuesSentTo (eventId);
            ASSERT_FALSE (values.empty());
            // For example, if 3 frames ticked, at most 4 values may arrive: the immediate first
            // one plus one per frame.
            EXPECT_LE ((int) values.size(), frames + 1); // the first at once, then one per frame
            EXPECT_TRUE (values.back().equalsWithSameType (finalValue)) << values.back().toString() << " " << finalValue.toString();
        }

        // Each parameter's first change goes at once; after that a frame's values travel together.
        if (changesPerFrame > 1)
            EXPECT_LE (page().eventScripts, frames + 4);
        // The bound is the number of displayFrame calls made, plus allowance for the frames
        // drained at the end.
        EXPECT_LE (frames, changes / changesPerFrame + 2);
    }
}

TEST_F (WebAttachments, aHostRepeatingTheValuesThePageHasSendsNothing)
{
    automate (processor, 1);
    page().displayFramesUntilIdle();
    forgetWhatWasSent();

    // Every block repeats the values of step 1, which the page already has.
    for (auto block = 0; block < 1000; ++block)
    {
        automate (processor, 1);
        page().displayFrame();
    }

    EXPECT_TRUE (page().pageEvents.empty());

    // The page loaded anew, or changed a value itself: it gets the value again, equal or not.
    page().pageSendsRelayEvent ("__juce__slidermix", "requestInitialUpdate");
    // The page sets sync to false, and automating with step 1 then sets it back to 1. The page
    // therefore gets false echoed, then true, while mix gets only its initial-update value.
    page().pageSendsRelayEvent ("__juce__togglesync", "valueChanged", false);
    automate (processor, 1);
    page().displayFramesUntilIdle();

    EXPECT_EQ (valuesSentTo ("__juce__slidermix"), std::vector<juce::var> { shownValues (processor)["__juce__slidermix"] });
    EXPECT_EQ (valuesSentTo ("__juce__togglesync"), (std::vector<juce::var> { false, true }));
    EXPECT_TRUE (valuesSentTo ("__juce__sliderrate").empty());
}

TEST_F (WebAttachments, aViewHiddenInItsHostWindowReceivesNothingAndGetsEachNewestValueOnceWhenShown)
{
    // Hidden in its host window, as opposed to the hidden browser component tested earlier.
    page().setViewShowing (false);
    forgetWhatWasSent();

    for (auto step = 1; step <= 1000; ++step)
    {
        automate (processor, step);
        page().displayFrame();
    }

    // What the page sends still reaches the host at once.
    page().pageSendsRelayEvent ("__juce__comboBoxera", "valueChanged", 1.0);
    // Only the last "set 2" entry is checked: the value 1.0 is index 2, set as a complete gesture
    // with normalised value 1.0000.
    EXPECT_EQ (host.calls.joinIntoString (" ").fromLastOccurrenceOf ("set 2", true, false), "set 2 1.0000 end 2");

    EXPECT_TRUE (page().pageEvents.empty());
    EXPECT_FALSE (page().displayFrame()); // nor does anything tick while hidden

    page().setViewShowing (true);
    // Only the newest value per parameter is sent, as the loop below checks for each event id.
    page().displayFramesUntilIdle();

    for (const auto& [eventId, finalValue] : shownValues (processor))
    {
        SCOPED_TRACE (eventId);
        const auto values = valuesSentTo (eventId);
        ASSERT_EQ (values.size(), 1u);
        EXPECT_TRUE (values[0].equalsWithSameType (finalValue));
    }
}

TEST_F (WebAttachments, noValueWaitsBehindAPageThatHasNotRunTheLastScript)
{
    // While held, scripts sent to the page stay unanswered until answerHeldEventScripts is called.
    page().holdEventScripts = true;
    forgetWhatWasSent();
    page().eventScripts = 0;

    for (auto step = 1; step <= 1000; ++step)
    {
        automate (processor, step);
        page().displayFrame();
    }

    // The first change went; everything since waits, one value per parameter, the newest.
    EXPECT_EQ (page().eventScripts, 1);
    // Answering the first script releases exactly one more, carrying each parameter's newest
    // value. After that, nothing further goes out, because no change was made since.
    page().answerHeldEventScripts();
    EXPECT_EQ (page().eventScripts, 2);
    page().holdEventScripts = false;
    page().answerHeldEventScripts();
    page().displayFramesUntilIdle();
    EXPECT_EQ (page().eventScripts, 2);

    for (const auto& [eventId, finalValue] : shownValues (processor))
    {
        SCOPED_TRACE (eventId);
        EXPECT_TRUE (valuesSentTo (eventId).back().equalsWithSameType (finalValue));
        // At most two values per parameter: the first change, and the newest one sent after the
        // answer.
        EXPECT_LE (valuesSentTo (eventId).size(), 2u);
    }
}
