#pragma once

#include "webview/BrowserEngine.h"

#include <functional>
#include <map>

namespace pendrift::test
{
    /** A browser engine's client that serves a small page and an ES module from memory and records
        what the engine tells it. The page imports the module, listens for a "ping" event from the
        native side and answers it, and says "loaded:" followed by the module's greeting. */
    class TestPageClient : public webview::BrowserEngine::Client
    {
    public:
        static constexpr auto root = "juce://juce.backend/";
        static constexpr auto moduleUrl = "juce://juce.backend/js/greeting.js";
        static constexpr auto loadedMessage = "loaded:hello from a module";

        /** The page's background, which a screenshot of the page shows. */
        static constexpr juce::uint32 pageColour = 0xff2a6f97;

        TestPageClient();

        /** A minimal window.__JUCE__: postMessage, addEventListener and emitByBackend. */
        static webview::BrowserEngine::Settings settings();

        void handleMessageFromPage (const juce::String& message) override;
        std::optional<webview::BrowserEngine::Resource> handleResourceRequest (const juce::String& url) override;
        void handlePageLoadFinished (const juce::String& url) override;
        void handlePageLoadFailed (const juce::String& url, const juce::String& error) override;
        void handleViewShowingChanged() override
        {
            ++showingChanges;

            if (isViewShowing != nullptr)
                showingTold.add (isViewShowing() ? "shown" : "hidden");
        }
        void handleDisplayFrame() override { ++frames; }

        bool hasMessage (const juce::String& message) const { return messages.contains (message); }

        /** What the client asks the engine when told that the view's showing changed, as the
            browser component does; when set, each answer goes into showingTold. */
        std::function<bool()> isViewShowing;

        std::map<juce::String, webview::BrowserEngine::Resource> resources;
        juce::StringArray messages, requests, loadsFinished, loadsFailed, showingTold;
        int showingChanges = 0, frames = 0;
    };
}
