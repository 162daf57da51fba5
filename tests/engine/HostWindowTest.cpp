#include "e2e/helper/ScriptSocketEnvironment.h"
#include "e2e/helper/ScriptSocketPath.h"
#include "engine/EngineTest.h"
#include "helpers/JucePrinters.h"
#include "helpers/XScreen.h"

#include <gtest/gtest.h>

#include <csignal>

using pendrift::test::askHelper;
using pendrift::test::EngineTest;
using pendrift::test::runMessageLoopUntil;
using pendrift::test::runPendingMessages;
using pendrift::test::TestPageClient;

// Some hosts hide a plug-in window when it is closed, and keep the editor: the view's components
// stay visible and showing for JUCE while the X server shows nothing of them.
TEST_F (EngineTest, aHostWindowHiddenBehindJucesBackHidesThePageAndTellsTheClient)
{
    ASSERT_TRUE (openPage());
    ASSERT_TRUE (waitForPageVisibility ("visible"));
    ASSERT_TRUE (engine->isViewShowing());

    const auto changesBefore = client.showingChanges;

    ASSERT_TRUE (pendrift::test::setWindowMapped (window, false));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return client.showingChanges == changesBefore + 1; }, answerTimeoutMs));
    EXPECT_FALSE (engine->isViewShowing());
    EXPECT_TRUE (engine->getViewComponent()->isShowing());
    EXPECT_TRUE (waitForPageVisibility ("hidden"));

    ASSERT_TRUE (pendrift::test::setWindowMapped (window, true));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return client.showingChanges == changesBefore + 2; }, answerTimeoutMs));
    EXPECT_TRUE (engine->isViewShowing());
    EXPECT_TRUE (waitForPageVisibility ("visible"));

    // The page stayed the same page all along.
    EXPECT_EQ (std::count (client.messages.begin(), client.messages.end(), TestPageClient::loadedMessage), 1);
}

TEST_F (EngineTest, displayFramesComeWhenAskedFor)
{
    openEngine();
    const auto framesBefore = client.frames;

    engine->requestDisplayFrame();
    engine->requestDisplayFrame();
    EXPECT_TRUE (runMessageLoopUntil ([this, framesBefore] { return client.frames > framesBefore; }, answerTimeoutMs));

    engine->requestDisplayFrame();
    EXPECT_TRUE (runMessageLoopUntil ([this, framesBefore] { return client.frames > framesBefore + 1; }, answerTimeoutMs));
}

namespace
{
    const auto* const socketEnvironment = ::testing::AddGlobalTestEnvironment (new pendrift::test::ScriptSocketEnvironment);
}

// Hides and shows reach the helper whenever the host makes them: around its start, while it loads
// its first page, while it is restarted, in one read or in several. On a busy machine a show can
// arrive before GTK has even read the X events of the hide before it; the test build of the helper
// leaves them unread while a test holds them, to put the show there. Whatever the order, once everything has been handled the web view and its
// plug are shown, the page sees itself visible, the client was told of every change, and a colour
// the page paints then appears in the host window.
TEST_F (EngineTest, pagePaintsInTheHostWindowWhateverTheHidesAndShowsAroundIt)
{
    using pendrift::webview::HelperBrowserEngineProbe;
    using pendrift::webview::HelperMessage;
    namespace scriptSocket = pendrift::test::scriptSocket;

    // What the client is told, in order, as the steps go.
    juce::StringArray told;

    // The helper's last answer on its script socket, for the report of a failed step.
    juce::String lastAnswer;

    const auto helperAnswers = [&] (const juce::String& request)
    {
        const auto answer = askHelper (engine->getHelperProcessId(), request, answerTimeoutMs);
        lastAnswer = request + ": " + (answer.succeeded ? juce::JSON::toString (answer.value, true) : "no answer: " + answer.error);
        return answer.succeeded ? answer.value : juce::var();
    };

    // A later round trip through the helper: once it has answered, it has read everything sent
    // before, each read apart from those before earlier round trips.
    const auto roundTrip = [this] { return evaluate ("0").result.succeeded; };

    struct Step
    {
        juce::String name;
        std::function<bool()> run;
    };

    const Step hold { "hold the X server's events", [&] { return helperAnswers (scriptSocket::holdEventsRequest) == juce::var (true); } };
    const Step release { "release them", [&] { return helperAnswers (scriptSocket::releaseEventsRequest) == juce::var (true); } };

    const auto setViewVisible = [&] (bool visible)
    {
        engine->getViewComponent()->setVisible (visible);
        runPendingMessages();
        told.add (visible ? "shown" : "hidden");
        return roundTrip();
    };

    const Step hide { "hide", [&] { return setViewVisible (false); } };
    const Step show { "show", [&] { return setViewVisible (true); } };

    const Step load { "load the page", [this]
    {
        client.messages.clear();
        engine->goToURL (TestPageClient::root);
        return runMessageLoopUntil ([this] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs);
    } };

    // The host maps its window only after the view has looked at it a few times.
    const auto mappedLateAfter = [&] (int polls)
    {
        return Step { "host window mapped after " + juce::String (polls) + " poll(s)", [&, polls]
        {
            hostWindowViewable = false;

            for (auto poll = 0; poll < polls; ++poll)
            {
                checkHostWindow();
                runPendingMessages();
            }

            hostWindowViewable = true;
            checkHostWindow();
            runPendingMessages();
            told.addArray ({ "hidden", "shown" });
            return roundTrip();
        } };
    };

    const Step hideAndShowInOneRead { "a hide and a show in one read", [&]
    {
        HelperBrowserEngineProbe::sendTogether (*engine, { { HelperMessage::Type::setVisible, 0, {} }, { HelperMessage::Type::setVisible, 1, {} } });
        return roundTrip();
    } };

    const Step restartHiddenAndShown { "restart, hidden and shown meanwhile", [&]
    {
        // The helper's end and its restart are a log line each; the new helper loads the page
        // again by itself.
        const auto linesBefore = log.lines.size();
        client.messages.clear();
        kill (engine->getHelperProcessId(), SIGKILL);

        return runMessageLoopUntil ([&] { return log.lines.size() >= linesBefore + 2; }, answerTimeoutMs)
               && hide.run() && show.run()
               && runMessageLoopUntil ([this] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs);
    } };

    struct Row
    {
        juce::String name;
        std::vector<Step> steps;
    };

    const auto mappedLate = mappedLateAfter (2);

    const Row rows[] {
        { "a hide and a show in one read before the first load", { hideAndShowInOneRead, load } },
        { "a hide and a show in one read after the load", { load, hideAndShowInOneRead } },
        { "host window mapped after 1 poll", { mappedLateAfter (1), load } },
        { "host window mapped after 5 polls", { mappedLateAfter (5), load } },
        { "view hidden and shown during a restart", { load, restartHiddenAndShown } },

        // GTK hears of each hide only once everything else has happened.
        { "the show in a later read while the hide is held", { load, hold, hide, show, release } },
        { "hide, show, hide, show across reads while held", { load, hold, hide, show, hide, show, release } },
        { "a hide held across the first load", { hold, hide, load, show, release } },
        { "mapped late, then the show in a later read while the hide is held", { hold, mappedLate, load, hide, show, release } },
        { "mapped late, then hide, show, hide, show across reads while held", { hold, mappedLate, load, hide, show, hide, show, release } },
        { "mapped late, and a hide held across the first load", { hold, mappedLate, hide, load, show, release } },
    };

    // Clear of the other tests' windows, so that the screenshots show this one.
    window.setTopLeftPosition (660, 520);

    auto colour = TestPageClient::pageColour;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name.toStdString());
        client.messages.clear();
        client.showingTold.clear();
        client.isViewShowing = [this] { return engine != nullptr && engine->isViewShowing(); };
        hostWindowViewable = true;
        told = { "shown" };

        openEngine (juce::File (PENDRIFT_TEST_BROWSER_HELPER));

        // The helper's script socket opens as it starts, before it reads any command.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return pendrift::test::hasScriptSocket (engine->getHelperProcessId()); }, pageTimeoutMs));

        for (const auto& step : row.steps)
            ASSERT_TRUE (step.run()) << "step " << (&step - row.steps.data()) + 1 << " of " << row.steps.size() << " failed: " << step.name
                                     << "; the helper last answered " << lastAnswer;

        const juce::String viewShown = R"({"viewVisible": true, "viewMapped": true, "plugViewable": true})";
        juce::String viewState;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return (viewState = juce::JSON::toString (helperAnswers (scriptSocket::viewStateRequest), true)) == viewShown; },
                                          answerTimeoutMs))
            << "the helper's view in GTK: " << viewState;
        EXPECT_TRUE (waitForPageVisibility ("visible")) << "the page sees itself " << evaluate ("document.visibilityState").result.value.toString();
        EXPECT_TRUE (engine->isViewShowing());
        EXPECT_EQ (client.showingTold, told);

        // A colour the page has not shown before, painted now: GTK draws it only into a viewable plug.
        colour = juce::Colour (colour).withRotatedHue (0.1f).getARGB();
        ASSERT_TRUE (evaluate ("document.body.style.background = '#" + juce::String::toHexString ((int) (colour & 0xffffff)).paddedLeft ('0', 6) + "'")
                         .result.succeeded);
        const auto file = "engine-hides-and-shows-" + juce::String (&row - rows) + ".png";
        const auto image = screenshotOfPage (file, colour);
        ASSERT_TRUE (image.isValid());

        for (const auto point : pageCorners)
            EXPECT_EQ (juce::String::toHexString (image.getPixelAt (point.x, point.y).getARGB()), juce::String::toHexString (colour))
                << point.toString() << ", see " << file;

        engine.reset();
        client.isViewShowing = nullptr;
    }
}
