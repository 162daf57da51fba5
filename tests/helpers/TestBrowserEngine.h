#pragma once

#include "webview/BrowserEngine.h"

#include <functional>
#include <optional>
#include <vector>

namespace pendrift::test
{
    /** An in-process engine that plays the page's side: it decodes the events the browser
        component sends to the page and sends what the framework's page library would send. */
    class TestBrowserEngine final : public webview::BrowserEngine
    {
    public:
        /** One event sent to the page through window.__JUCE__.backend.emitByBackend. */
        struct PageEvent
        {
            juce::String script; // its line of the script evaluated
            juce::String eventId;
            juce::String payloadJson;
            juce::var payload;
            bool onMessageThread = false;
        };

        /** Puts a TestBrowserEngine behind every browser component made while it lives. */
        class Installer
        {
        public:
            Installer();
            ~Installer();

            /** The engine of the browser component made last, while that component lives. */
            TestBrowserEngine& engine() const;
            bool hasEngine() const noexcept { return latest != nullptr; }

        private:
            TestBrowserEngine* latest = nullptr;
        };

        TestBrowserEngine (Client& client, const Settings& settings, std::function<void()> onDestroyed);
        ~TestBrowserEngine() override;

        juce::Component* getViewComponent() override { return &view; }
        void goToURL (const juce::String& url) override { navigations.add (url); }
        void evaluateJavascript (const juce::String& script, EvaluationCallback callback) override;
        bool isViewShowing() const override { return viewShowing; }
        void requestDisplayFrame() override { frameRequested = true; }

        /** The view shows or hides in its host's window, as a host that hides its window does. */
        void setViewShowing (bool shouldShow);

        /** Delivers the display frame the browser asked for, if it asked; true if it did. */
        bool displayFrame();

        /** Delivers frames until the browser asks for none; the number delivered. */
        int displayFramesUntilIdle (int limit = 1000);

        /** Any text posted to window.webkit.messageHandlers.__JUCE__. */
        void pagePosts (const juce::String& text) { client.handleMessageFromPage (text); }

        /** What the page library's backend.emitEvent posts. */
        void pageEmits (const juce::String& eventId, const juce::var& payload);

        /** A page library state object's message: { eventType, value (when not void) }. */
        void pageSendsRelayEvent (const juce::String& eventId, const juce::String& eventType, const juce::var& value = {});

        /** What getNativeFunction (name) (...params) posts. */
        void pageInvokes (const juce::String& name, std::initializer_list<juce::var> params, int resultId);

        std::optional<Resource> pageRequests (const juce::String& url) { return client.handleResourceRequest (url); }

        /** Events sent to the page for one event id, in order. */
        std::vector<PageEvent> eventsFor (const juce::String& eventId) const;

        const Settings settings;
        juce::StringArray navigations;
        std::vector<PageEvent> pageEvents;
        juce::StringArray otherScripts;

        /** Scripts that carried events, one per evaluation. */
        int eventScripts = 0;

        /** While set, scripts that carry events wait for answerHeldEventScripts to say they have
            run, as a busy page keeps them waiting. */
        bool holdEventScripts = false;
        void answerHeldEventScripts();

        /** The answer to a script other than an event; by default it succeeds with no value. */
        std::function<EvaluationResult (const juce::String&)> evaluate;

    private:
        Client& client;
        juce::Component view;
        std::function<void()> onDestroyed;
        bool viewShowing = true, frameRequested = false;
        std::vector<EvaluationCallback> heldEventScripts;
    };
}
