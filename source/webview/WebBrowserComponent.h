#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_MAJOR_VERSION < 8

#include "webview/BrowserEngine.h"
#include "webview/OptionsBuilder.h"
#include "webview/WebViewLifetimeListener.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace juce
{
    /** A component that shows a web page and joins it to native code: native functions the page
        can call, events both ways, and pages and files served from memory by a resource provider.

        The page is shown by a pendrift::webview::BrowserEngine. With native integration enabled,
        the engine injects a script at the start of every document that gives the page
        window.__JUCE__, which the framework's page library uses. Everything here runs on the
        message thread. */
    class WebBrowserComponent : public Component,
                                private pendrift::webview::BrowserEngine::Client
    {
    public:
        struct Resource
        {
            std::vector<std::byte> data;
            String mimeType;
        };

        /** Takes the requested path, which always begins with "/", and returns the resource or
            nullopt when there is none. */
        using ResourceProvider = std::function<std::optional<Resource> (const String&)>;

        /** Sends the answer of a native function to the page; each call sends one answer. */
        using NativeFunctionCompletion = std::function<void (var)>;
        using NativeFunctionArgs = Array<var>;
        using NativeFunction = std::function<void (const NativeFunctionArgs&, NativeFunctionCompletion)>;
        using NativeEventListener = std::function<void (var)>;

        class Options
        {
        public:
            /** Which engine Windows should use; Linux has one engine and ignores the choice. */
            enum class Backend
            {
                defaultBackend,
                ie,
                webview2
            };

            /** Settings of the WebView2 engine on Windows; accepted and ignored elsewhere, except
                the background colour, which the Linux engine too shows until the page has painted. */
            class WinWebView2
            {
            public:
                [[nodiscard]] WinWebView2 withDLLLocation (const File& location) const { return with (&WinWebView2::dllLocation, location); }
                [[nodiscard]] WinWebView2 withUserDataFolder (const File& folder) const { return with (&WinWebView2::userDataFolder, folder); }
                [[nodiscard]] WinWebView2 withStatusBarDisabled() const { return with (&WinWebView2::disableStatusBar, true); }
                [[nodiscard]] WinWebView2 withBuiltInErrorPageDisabled() const { return with (&WinWebView2::disableBuiltInErrorPage, true); }
                [[nodiscard]] WinWebView2 withBackgroundColour (const Colour& colour) const { return with (&WinWebView2::backgroundColour, colour); }

                File getDLLLocation() const { return dllLocation; }
                File getUserDataFolder() const { return userDataFolder; }
                bool getIsStatusBarDisabled() const noexcept { return disableStatusBar; }
                bool getIsBuiltInErrorPageDisabled() const noexcept { return disableBuiltInErrorPage; }
                Colour getBackgroundColour() const { return backgroundColour; }

            private:
                template <typename Member, typename Value>
                WinWebView2 with (Member member, Value&& value) const
                {
                    auto copy = *this;
                    copy.*member = std::forward<Value> (value);
                    return copy;
                }

                File dllLocation, userDataFolder;
                bool disableStatusBar = false, disableBuiltInErrorPage = false;
                Colour backgroundColour;
            };

            [[nodiscard]] Options withBackend (Backend backend) const;
            [[nodiscard]] Options withWinWebView2Options (const WinWebView2& options) const;

            /** Keeps the page when the browser is hidden; by default it is replaced by a blank
                page until the browser shows again. */
            [[nodiscard]] Options withKeepPageLoadedWhenBrowserIsHidden() const;

            /** Injects the script that defines window.__JUCE__, without which native functions,
                events and relays cannot reach the page. */
            [[nodiscard]] Options withNativeIntegrationEnabled (bool enabled = true) const;

            /** A script run at the start of every document, after the native integration's. */
            [[nodiscard]] Options withUserScript (StringRef script) const;

            /** Serves requests under getResourceProviderRoot(). The allowed origin names a page of
                another origin that may fetch these resources; the Linux engine answers only pages
                under the root, so it is kept but has no effect there. */
            [[nodiscard]] Options withResourceProvider (ResourceProvider provider,
                                                        std::optional<String> allowedOrigin = std::nullopt) const;

            /** The page finds each name in window.__JUCE__.initialisationData as an array holding
                every value given for it, in order. */
            [[nodiscard]] Options withInitialisationData (StringRef name, const var& value) const;

            [[nodiscard]] Options withNativeFunction (const Identifier& name, NativeFunction function) const;
            [[nodiscard]] Options withEventListener (const Identifier& eventId, NativeEventListener listener) const;
            [[nodiscard]] Options withWebViewLifetimeListener (WebViewLifetimeListener* listener) const;

            [[nodiscard]] Options withOptionsFrom (OptionsBuilder<Options>& builder) const
            {
                return builder.buildOptions (*this);
            }

            Backend getBackend() const noexcept { return backend; }
            const WinWebView2& getWinWebView2BackendOptions() const noexcept { return winWebView2; }
            bool keepsPageLoadedWhenBrowserIsHidden() const noexcept { return keepPageLoadedWhenHidden; }
            bool getNativeIntegrationsEnabled() const noexcept { return nativeIntegrationEnabled; }
            const String& getUserScript() const noexcept { return userScript; }
            const ResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }
            const std::optional<String>& getAllowedOrigin() const noexcept { return allowedOrigin; }
            const std::vector<std::pair<String, var>>& getInitialisationData() const noexcept { return initialisationData; }
            const std::vector<std::pair<Identifier, NativeFunction>>& getNativeFunctions() const noexcept { return nativeFunctions; }
            const std::vector<std::pair<Identifier, NativeEventListener>>& getEventListeners() const noexcept { return eventListeners; }
            const std::vector<WebViewLifetimeListener*>& getLifetimeListeners() const noexcept { return lifetimeListeners; }

        private:
            Backend backend = Backend::defaultBackend;
            WinWebView2 winWebView2;
            bool keepPageLoadedWhenHidden = false;
            bool nativeIntegrationEnabled = false;
            String userScript;
            ResourceProvider resourceProvider;
            std::optional<String> allowedOrigin;
            std::vector<std::pair<String, var>> initialisationData;
            std::vector<std::pair<Identifier, NativeFunction>> nativeFunctions;
            std::vector<std::pair<Identifier, NativeEventListener>> eventListeners;
            std::vector<WebViewLifetimeListener*> lifetimeListeners;
        };

        /** What a script evaluated in the page gave: its value passed through JSON, or an error. */
        class EvaluationResult
        {
        public:
            struct Error
            {
                enum class Type
                {
                    unknown,
                    javascriptException,
                    unsupportedReturnType
                };

                Type type = Type::unknown;
                String message;
            };

            explicit EvaluationResult (const var& result) : value (result) {}
            explicit EvaluationResult (const Error& error) : value (error) {}

            const var* getResult() const noexcept { return std::get_if<var> (&value); }
            const Error* getError() const noexcept { return std::get_if<Error> (&value); }

        private:
            std::variant<var, Error> value;
        };

        using EvaluationCallback = std::function<void (EvaluationResult)>;

        WebBrowserComponent();
        explicit WebBrowserComponent (const Options& options);
        ~WebBrowserComponent() override;

        /** Headers and post data are accepted for the framework's signature; the engine loads the
            URL with neither. */
        void goToURL (const String& url, const StringArray* headers = nullptr, const MemoryBlock* postData = nullptr);

        /** Sends the event to the page's listeners of eventId; dropped while this component's own
            visibility flag is cleared. */
        void emitEventIfBrowserIsVisible (const Identifier& eventId, const var& object);

        /** Sends an event of which only the newest of its id matters, such as a relay's value, and
            keeps the page's cost bounded however often it comes: each id reaches the page at most
            once per display frame (the first at once, later ones with the next frame, the newest
            winning), the events due in one frame travel as one script, and the next script waits
            until the page has run the last. While the page cannot be seen (the engine's view is
            not showing in its host's window) the newest event of each id waits, and goes once the
            page shows again. Dropped, like any other event, while this component's own
            visibility flag is cleared; the result says whether it was taken. With immediately
            (an answer to the page's own change or request), the event goes now whatever the frame
            or the last script, unless the page cannot be seen, and replaces any of its id still
            waiting. */
        bool emitValueEvent (const Identifier& eventId, const var& object, bool immediately = false);

        /** The callback, when given, is called once on the message thread, unless this component
            is destroyed first. */
        void evaluateJavascript (const String& script, EvaluationCallback callback = nullptr);

        /** The address under which the resource provider answers; a page loaded from it sees its
            other resources at the paths the provider is given. */
        static String getResourceProviderRoot();

        virtual void pageFinishedLoading (const String& url);

        /** Return false to stop the error from being shown; the engine shows it its own way. */
        virtual bool pageLoadHadNetworkError (const String& errorInfo);

        void resized() override;
        void parentHierarchyChanged() override;
        void visibilityChanged() override;

    private:
        void handleMessageFromPage (const String& message) override;
        std::optional<pendrift::webview::BrowserEngine::Resource> handleResourceRequest (const String& url) override;
        void handlePageLoadFinished (const String& url) override;
        void handlePageLoadFailed (const String& url, const String& error) override;
        void handleViewShowingChanged() override { sendDueValueEvents(); }
        void handleDisplayFrame() override;

        void invokeNativeFunction (const var& payload);
        static String makeEmitScript (const String& eventId, const var& object);
        void sendDueValueEvents();
        void checkWindowAssociation();
        String buildUserScript() const;

        const Options options;
        // Keyed by plain strings: names that the page sends are looked up, never interned.
        std::map<String, NativeFunction> nativeFunctions;
        std::multimap<String, NativeEventListener> eventListeners;
        std::unique_ptr<pendrift::webview::BrowserEngine> engine;

        // The page last asked for, shown again when the browser shows after a blank page stood in
        // for it while hidden.
        String lastURL;
        bool blankPageShown = false;

        // One entry per id that emitValueEvent has seen: a handful of relays, so a plain list.
        struct ValueEvent
        {
            String eventId;
            var object;
            bool waiting = false, sentThisFrame = false;
        };

        std::vector<ValueEvent> valueEvents;
        bool valueScriptRunning = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
    };
}

#endif
