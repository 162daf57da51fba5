#include "engine/EngineTest.h"
#include "helpers/XScreen.h"

#include <gtest/gtest.h>

using pendrift::test::EngineTest;
using pendrift::test::runMessageLoopUntil;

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
