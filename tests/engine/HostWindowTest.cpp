#include "e2e/helper/ScriptSocketEnvironment.h"
#include "e2e/helper/ScriptSocketPath.h"
#include "engine/EngineTest.h"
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

// A GtkPlug hidden and shown again before GTK has handled the hide stays not viewable for good,
// and GTK then drops every redraw: the editor shows only its background. Hides and shows come
// together when the helper is busy starting WebKit and the host maps its window late, or the
// view is hidden and shown around a restart. Whatever the order, the page paints in the window.
TEST_F (EngineTest, pagePaintsInTheHostWindowWhateverTheHidesAndShowsAroundTheHelpersStart)
{
    using pendrift::webview::HelperBrowserEngineProbe;
    using pendrift::webview::HelperMessage;

    const std::vector<HelperMessage> hideAndShow { { HelperMessage::Type::setVisible, 0, {} }, { HelperMessage::Type::setVisible, 1, {} } };

    struct Row
    {
        juce::String name;
        std::function<void()> before; // between the engine's start and its navigation
        std::function<bool()> after;  // once the page has loaded; false if it could not
    };

    const auto mappedLateAfter = [this] (int polls)
    {
        return [this, polls]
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
        };
    };

    const Row rows[] {
        { "a hide and a show in one read before the first load",
          [&] { HelperBrowserEngineProbe::sendTogether (*engine, hideAndShow); }, nullptr },
        { "a hide and a show in one read after the load", nullptr, [&]
          {
              HelperBrowserEngineProbe::sendTogether (*engine, hideAndShow);
              return true;
          } },
        { "host window mapped after 1 poll", mappedLateAfter (1), nullptr },
        { "host window mapped after 2 polls", mappedLateAfter (2), nullptr },
        { "host window mapped after 5 polls", mappedLateAfter (5), nullptr },
        { "view hidden and shown during a restart", nullptr, [this]
          {
              // The helper's end and its restart are a log line each.
              const auto linesBefore = log.lines.size();
              client.messages.clear();
              kill (engine->getHelperProcessId(), SIGKILL);

              if (! runMessageLoopUntil ([&] { return log.lines.size() >= linesBefore + 2; }, answerTimeoutMs))
                  return false;

              auto& view = *engine->getViewComponent();
              view.setVisible (false);
              runPendingMessages();
              view.setVisible (true);
              runPendingMessages();
              return runMessageLoopUntil ([this] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs);
          } },
    };

    // Clear of the other tests' windows, so that the screenshots show this one.
    window.setTopLeftPosition (660, 520);

    auto colour = TestPageClient::pageColour;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name.toStdString());
        client.messages.clear();
        hostWindowViewable.reset();
        openEngine (juce::File (PENDRIFT_TEST_BROWSER_HELPER));

        if (row.before != nullptr)
            row.before();

        engine->goToURL (TestPageClient::root);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs));

        if (row.after != nullptr)
            ASSERT_TRUE (row.after());

        const auto helper = engine->getHelperProcessId();
        const auto plugViewable = [helper] { return askHelper (helper, pendrift::test::scriptSocket::plugViewableRequest).value == juce::var (true); };
        EXPECT_TRUE (runMessageLoopUntil (plugViewable, answerTimeoutMs));

        // A colour the page has not shown before, painted now: GTK draws it only into a viewable plug.
        colour = juce::Colour (colour).withRotatedHue (0.1f).getARGB();
        ASSERT_TRUE (evaluate ("document.body.style.background = '#" + juce::String::toHexString ((int) (colour & 0xffffff)).paddedLeft ('0', 6) + "'")
                         .result.succeeded);
        const auto file = "engine-hides-and-shows-" + juce::String (&row - rows) + ".png";
        const auto image = screenshotOfPage (file, colour);
        ASSERT_TRUE (image.isValid());

        for (const auto point : pageCorners)
            EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), colour) << point.toString() << ", see " << file;

        engine.reset();
    }
}
