#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pendrift::webview
{
    /** The engine that shows pages for the browser component: the WebKitGTK helper on Linux, or an
        in-process stand-in in tests. One engine serves one browser component for its whole life;
        everything here happens on the message thread. */
    class BrowserEngine
    {
    public:
        struct Resource
        {
            std::vector<std::byte> data;
            juce::String mimeType;
        };

        /** Implemented by the browser component; the engine calls it on the message thread. */
        class Client
        {
        public:
            virtual ~Client() = default;

            /** Text the page passed to window.webkit.messageHandlers.__JUCE__.postMessage. */
            virtual void handleMessageFromPage (const juce::String& message) = 0;

            /** A request for a URL of the "juce" scheme, whole (for example
                "juce://juce.backend/js/juce/index.js"); nullopt answers "not found". */
            virtual std::optional<Resource> handleResourceRequest (const juce::String& url) = 0;

            virtual void handlePageLoadFinished (const juce::String& url) = 0;
            virtual void handlePageLoadFailed (const juce::String& url, const juce::String& error) = 0;

            /** What isViewShowing answers may have changed. */
            virtual void handleViewShowingChanged() = 0;

            /** The display frame that requestDisplayFrame asked for has come. */
            virtual void handleDisplayFrame() = 0;
        };

        struct Settings
        {
            /** Injected at the start of every document, before the page's own scripts. */
            juce::String userScript;

            /** Shown in place of the page until it has painted; transparent leaves the engine's own. */
            juce::Colour backgroundColour;
        };

        struct EvaluationResult
        {
            bool succeeded = false;
            juce::var value;    // the script's result, passed through JSON
            juce::String error; // why it failed, when it did
        };

        using EvaluationCallback = std::function<void (const EvaluationResult&)>;
        using Factory = std::function<std::unique_ptr<BrowserEngine> (Client&, const Settings&)>;

        virtual ~BrowserEngine() = default;

        /** The child component that shows the page, sized by the browser component to its own
            bounds; nullptr for an engine that shows nothing. */
        virtual juce::Component* getViewComponent() = 0;

        virtual void goToURL (const juce::String& url) = 0;

        /** The callback, when given, is called once on the message thread. */
        virtual void evaluateJavascript (const juce::String& script, EvaluationCallback callback) = 0;

        /** Whether the page can be seen: the view is showing in its host's window, which is neither
            hidden, closed nor minimised. A host may hide the window that holds the view without the
            view's components hearing of it. */
        virtual bool isViewShowing() const = 0;

        /** Asks for one call of Client::handleDisplayFrame at the next display frame (about 60 a
            second); requests made before it comes make one call. */
        virtual void requestDisplayFrame() = 0;

        /** Makes an engine with the factory installed by setFactory, else the platform's engine. */
        static std::unique_ptr<BrowserEngine> create (Client& client, const Settings& settings);

        /** Lets tests put their own engine behind every browser component; an empty factory
            brings the platform's engine back. */
        static void setFactory (Factory factory);
    };

    /** The platform's engine. */
    std::unique_ptr<BrowserEngine> createPlatformBrowserEngine (BrowserEngine::Client& client,
                                                                const BrowserEngine::Settings& settings);
}
