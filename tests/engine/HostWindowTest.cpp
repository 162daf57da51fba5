// GoogleTest's names first: Xlib's macros would clash with them.
#include <gtest/gtest.h>

// The X declarations, to hide the window the way a host hides its own, behind JUCE's back.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "engine/EngineTest.h"

using pendrift::test::EngineTest;
using pendrift::test::runMessageLoopUntil;

// Some hosts hide a plug-in window when it is closed, and keep the editor: the view's components
// stay visible and showing for JUCE while the X server shows nothing of them.
TEST_F (EngineTest, aHostWindowHiddenBehindJucesBackHidesThePageAndTellsTheClient)
{
    ASSERT_TRUE (openPage());
    ASSERT_TRUE (waitForPageVisibility ("visible"));
    ASSERT_TRUE (engine->isViewShowing());

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto hostWindow = (::Window) window.getPeer()->getNativeHandle();
    const auto setMapped = [&] (bool mapped)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        if (mapped)
            x11->xMapWindow (display, hostWindow);
        else
            x11->xUnmapWindow (display, hostWindow);

        x11->xFlush (display);
    };

    const auto changesBefore = client.showingChanges;

    setMapped (false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return client.showingChanges == changesBefore + 1; }, answerTimeoutMs));
    EXPECT_FALSE (engine->isViewShowing());
    EXPECT_TRUE (engine->getViewComponent()->isShowing());
    EXPECT_TRUE (waitForPageVisibility ("hidden"));

    setMapped (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return client.showingChanges == changesBefore + 2; }, answerTimeoutMs));
    EXPECT_TRUE (engine->isViewShowing());
    EXPECT_TRUE (waitForPageVisibility ("visible"));

    // The page stayed the same page all along.
    EXPECT_EQ (std::count (client.messages.begin(), client.messages.end(), pendrift::test::TestPageClient::loadedMessage), 1);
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
