#pragma once

#include "helpers/LogCapture.h"
#include "helpers/MessageLoop.h"
#include "helpers/TestPageClient.h"
#include "webview/HelperBrowserEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pendrift::test
{
    /** A top-level JUCE window, the size of the editor, that holds one engine's view, with the
        test page's client behind the engine. */
    class EngineTest : public ::testing::Test
    {
    protected:
        static constexpr auto pageTimeoutMs = 15000;
        static constexpr auto answerTimeoutMs = 5000;

        void SetUp() override
        {
            ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "these tests need an X display (scripts/test starts Xvfb)";

            window.setSize (600, 480);
            window.addToDesktop (0);
            window.setVisible (true);
        }

        void TearDown() override
        {
            engine.reset();
            window.removeFromDesktop();
        }

        void openEngine (const juce::File& executable = webview::HelperProcess::getDefaultExecutable(),
                         const webview::BrowserEngine::Settings& settings = TestPageClient::settings())
        {
            engine = std::make_unique<webview::HelperBrowserEngine> (client, settings, executable, [this] { return clockMs; });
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

        Answer evaluate (const juce::String& script)
        {
            auto answer = std::make_shared<Answer>();
            engine->evaluateJavascript (script, [answer] (const auto& result)
                                        {
                                            ++answer->calls;
                                            answer->result = result;
                                        });
            runMessageLoopUntil ([answer] { return answer->calls > 0; }, answerTimeoutMs);
            runMessageLoopFor (50); // a second call would come right after the first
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

        /** The engine's clock, which stands still unless a test moves it. */
        juce::uint32 clockMs = 1000;

        TestPageClient client;
        juce::Component window;
        std::unique_ptr<webview::HelperBrowserEngine> engine;
    };
}
