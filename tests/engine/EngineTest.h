#pragma once

#include "helpers/HelperBrowserEngineProbe.h"
#include "helpers/LogCapture.h"
#include "helpers/MessageLoop.h"
#include "helpers/TestPageClient.h"
#include "helpers/XScreen.h"
#include "webview/HelperBrowserEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace pendrift::test
{
    /** A top-level JUCE window, the size of the editor, that holds one engine's view, with the
        test page's client behind the engine. A failed check prints the log lines so far and the
        engine's state at that moment. */
    class EngineTest : public ::testing::Test
    {
    protected:
        // Bounds on waits for what must come, long enough for a machine with every core busy.
        static constexpr auto pageTimeoutMs = 30000;
        static constexpr auto answerTimeoutMs = 10000;

        void SetUp() override
        {
            ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "these tests need an X display (scripts/test starts Xvfb)";

            ::testing::UnitTest::GetInstance()->listeners().Append (failureReport = new FailureReport (*this));

            window.setSize (600, 480);
            window.addToDesktop (0);
            window.setVisible (true);
        }

        void TearDown() override
        {
            engine.reset();
            window.removeFromDesktop();
            delete ::testing::UnitTest::GetInstance()->listeners().Release (failureReport);
        }

        void openEngine (const juce::File& executable = webview::HelperProcess::getDefaultExecutable(),
                         const webview::BrowserEngine::Settings& settings = TestPageClient::settings())
        {
            engine = std::make_unique<webview::HelperBrowserEngine> (
                client, settings, executable, [this] { return clockMs; },
                [this] (juce::ComponentPeer& peer)
                { return hostWindowViewable.value_or (webview::HelperBrowserEngine::isViewableOnXServer (peer)); });
            auto* view = engine->getViewComponent();
            window.addAndMakeVisible (view);
            view->setBounds (window.getLocalBounds());
        }

        /** Opens an engine on the test page and waits for the page's first message. */
        bool openPage (const webview::BrowserEngine::Settings& settings = TestPageClient::settings())
        {
            openEngine (webview::HelperProcess::getDefaultExecutable(), settings);
            engine->goToURL (TestPageClient::root);
            return runMessageLoopUntil ([this] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs);
        }

        struct Answer
        {
            int calls = 0;
            webview::BrowserEngine::EvaluationResult result;
        };

        /** Evaluates the script and waits for its answer; when counting, also for the answer to a
            later script, before which a second answer to this one would have come. */
        Answer evaluate (const juce::String& script, bool countAnswers = false)
        {
            auto answer = std::make_shared<Answer>();
            engine->evaluateJavascript (script, [answer] (const auto& result)
                                        {
                                            ++answer->calls;
                                            answer->result = result;
                                        });
            runMessageLoopUntil ([answer] { return answer->calls > 0; }, answerTimeoutMs);

            if (countAnswers)
                evaluate ("0");

            return *answer;
        }

        bool waitForMessage (const juce::String& message)
        {
            return runMessageLoopUntil ([this, message] { return client.hasMessage (message); }, answerTimeoutMs);
        }

        /** Waits until the page's document.visibilityState is the expected one. */
        bool waitForPageVisibility (const juce::String& expected)
        {
            return runMessageLoopUntil ([this, expected] { return evaluate ("document.visibilityState").result.value.toString() == expected; },
                                        answerTimeoutMs);
        }

        /** Screenshots of the window until the page's background, or the colour given, fills both
            corners below the page's heading; the last one taken. The view itself paints nothing
            there, so only the page shows that colour. */
        juce::Image screenshotOfPage (const juce::String& fileName, juce::uint32 colour = TestPageClient::pageColour)
        {
            return screenshotWhen (window, fileName, [colour] (const auto& image) { return allPixelsAre (image, pageCorners, colour); });
        }

        static inline const std::vector<juce::Point<int>> pageCorners { { 5, 470 }, { 590, 470 } };

        /** The X id of the window in which the view holds the helper's plug window, or empty while
            it holds none. */
        juce::String plugHolderWindowId() const
        {
            auto* plug = engine != nullptr ? dynamic_cast<juce::XEmbedComponent*> (engine->getViewComponent()->getChildComponent (0)) : nullptr;
            return plug != nullptr ? "0x" + juce::String::toHexString ((juce::int64) plug->getHostWindowID()) : juce::String();
        }

        /** Looks at the host window now, as the view otherwise does at its next poll. */
        void checkHostWindow() { webview::HelperBrowserEngineProbe::checkHostWindow (*engine); }

        /** The engine's clock, the time of day in milliseconds since 1970, which stands still
            unless a test moves it. */
        juce::int64 clockMs = 1780311570250; // 2026-06-01 10:59:30.250 UTC

        /** What the view hears of its host window: whether it is viewable, when a test says so,
            else what the X server says. */
        std::optional<bool> hostWindowViewable;

        /** Every log line of the test. */
        LogCapture log;

        TestPageClient client;
        juce::Component window;
        std::unique_ptr<webview::HelperBrowserEngine> engine;

    private:
        class FailureReport final : public ::testing::EmptyTestEventListener
        {
        public:
            explicit FailureReport (EngineTest& t) : test (t) {}

            void OnTestPartResult (const ::testing::TestPartResult& result) override
            {
                if (! result.failed())
                    return;

                std::cout << "  engine: "
                          << (test.engine != nullptr ? webview::HelperBrowserEngineProbe::describe (*test.engine) : juce::String ("none"))
                          << "\n  on the X server: " << describeWindows()
                          << "\n  page messages so far: " << test.client.messages.joinIntoString (", ")
                          << "\n  log lines so far (" << test.log.lines.size() << "):\n    "
                          << test.log.lines.joinIntoString ("\n    ") << std::endl;
            }

        private:
            EngineTest& test;

            juce::String describeWindows() const
            {
                const auto window = xWindowIdOf (test.window);
                auto text = "window " + window + " " + mapStateOf (window);

                if (const auto holder = test.plugHolderWindowId(); holder.isNotEmpty())
                    for (const auto& plug : childWindowsOf (holder).value_or (juce::StringArray()))
                        text << ", plug window " << plug << " " << mapStateOf (plug);

                return text;
            }
        };

        FailureReport* failureReport = nullptr;
    };
}
