/*
 * Implements the framework's web browser component on a BrowserEngine for JUCE versions before 8.
 * Options are copied builder-style. The constructor indexes native functions and event listeners,
 * builds the injected script with the initialisation data, and creates the engine with this
 * component as its client. Page messages are parsed as JSON and routed either to a native
 * function, whose answer returns as a completion event, or to each listener for the event id.
 * Value events are coalesced per id and sent at most once per display frame, with one batch script
 * in flight at a time.
 */
#include "webview/WebBrowserComponent.h"

#include "presets/BoundedJson.h"

#if JUCE_MAJOR_VERSION < 8

#include "PendriftWebViewScripts.h"

#include <algorithm>

namespace juce
{
    namespace
    {
        // The one identifier in the injected script that stands for the initialisation data.
        constexpr auto initialisationDataPlaceholder = "__JUCE_INITIALISATION_DATA__";

        // The event the page sends to call a native function, and the one emitted back with the
        // function's result.
        constexpr auto invokeEventId = "__juce__invoke";
        constexpr auto completeEventId = "__juce__complete";

        // Becomes the single entry of the page's __juce__platform list.
        String platformName()
        {
           #if JUCE_WINDOWS
            return "windows";
           #elif JUCE_MAC
            return "macos";
           #elif JUCE_ANDROID
            return "android";
           #elif JUCE_IOS
            return "ios";
           #else
            return "linux";
           #endif
        }
    }

    //==============================================================================
    WebBrowserComponent::Options WebBrowserComponent::Options::withBackend (Backend newBackend) const
    {
        // Each with method returns a changed copy and leaves this set as it was, so calls can be
        // chained on a const value.
        auto copy = *this;
        copy.backend = newBackend;
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withWinWebView2Options (const WinWebView2& newOptions) const
    {
        auto copy = *this;
        copy.winWebView2 = newOptions;
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withKeepPageLoadedWhenBrowserIsHidden() const
    {
        auto copy = *this;
        copy.keepPageLoadedWhenHidden = true;
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withNativeIntegrationEnabled (bool enabled) const
    {
        auto copy = *this;
        copy.nativeIntegrationEnabled = enabled;
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withUserScript (StringRef script) const
    {
        auto copy = *this;

        // Repeated calls join the scripts in call order, one per line.
        if (copy.userScript.isNotEmpty())
            copy.userScript << "\n";

        copy.userScript << script;
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withResourceProvider (ResourceProvider provider,
                                                                                    std::optional<String> origin) const
    {
        auto copy = *this;
        copy.resourceProvider = std::move (provider);
        // The origin replaces any set earlier, including with an empty optional.
        copy.allowedOrigin = std::move (origin);
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withInitialisationData (StringRef name, const var& value) const
    {
        auto copy = *this;
        // Entries keep their order, duplicates included; buildUserScript appends each to its
        // name's list, so adding "x" with 1 and then 2 gives x: [1, 2].
        copy.initialisationData.emplace_back (name, value);
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withNativeFunction (const Identifier& name, NativeFunction function) const
    {
        auto copy = *this;
        // Duplicates are kept here; the constructor keeps the last function for each name.
        copy.nativeFunctions.emplace_back (name, std::move (function));
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withEventListener (const Identifier& eventId, NativeEventListener listener) const
    {
        auto copy = *this;
        // Every listener for an id is kept, and each one is called.
        copy.eventListeners.emplace_back (eventId, std::move (listener));
        return copy;
    }

    WebBrowserComponent::Options WebBrowserComponent::Options::withWebViewLifetimeListener (WebViewLifetimeListener* listener) const
    {
        auto copy = *this;
        // Stored as given; null entries are skipped when listeners are notified.
        copy.lifetimeListeners.push_back (listener);
        return copy;
    }

    //==============================================================================
    WebBrowserComponent::WebBrowserComponent()
        : WebBrowserComponent (Options {})
    {
    }

    WebBrowserComponent::WebBrowserComponent (const Options& optionsIn)
        : options (optionsIn)
    {
        // A name registered twice answers with the function registered last.
        for (const auto& [name, function] : options.getNativeFunctions())
            nativeFunctions[name.toString()] = function;

        // emplace keeps every listener for an id, and handleMessageFromPage finds them all with
        // equal_range.
        for (const auto& [eventId, listener] : options.getEventListeners())
            eventListeners.emplace (eventId.toString(), listener);

        pendrift::webview::BrowserEngine::Settings settings;
        // Built once here, so options later copied into the component would not reach the engine.
        settings.userScript = buildUserScript();
        // Windows' engine paints this until the page has painted; so does the Linux engine.
        settings.backgroundColour = options.getWinWebView2BackendOptions().getBackgroundColour();
        // This component is passed as the client, so the engine's callbacks arrive at the handle
        // methods below.
        engine = pendrift::webview::BrowserEngine::create (*this, settings);

        if (auto* view = engine->getViewComponent())
            addAndMakeVisible (view);

        // Listeners hear of construction only once the engine and its view exist.
        for (auto* listener : options.getLifetimeListeners())
            if (listener != nullptr)
                listener->webViewConstructed (this);
    }

    WebBrowserComponent::~WebBrowserComponent()
    {
        for (auto* listener : options.getLifetimeListeners())
            if (listener != nullptr)
                listener->webViewDestructed (this);

        // Listeners are told first, while the engine still exists; the engine is then released
        // inside the body, before any member is destroyed.
        engine.reset();
    }

    String WebBrowserComponent::getResourceProviderRoot()
    {
       #if JUCE_WINDOWS || JUCE_ANDROID
        // handleResourceRequest strips this root from requested URLs before asking the resource
        // provider.
        return "https://juce.backend/";
       #else
        return "juce://juce.backend/";
       #endif
    }

    void WebBrowserComponent::goToURL (const String& url, const StringArray*, const MemoryBlock*)
    {
        // Remembered so checkWindowAssociation can reload it after a blank page; the header and
        // post-data arguments are ignored.
        lastURL = url;
        blankPageShown = false;
        engine->goToURL (url);
    }

    void WebBrowserComponent::emitEventIfBrowserIsVisible (const Identifier& eventId, const var& object)
    {
        // While hidden or with native integration off, the event is dropped, not queued.
        if (! isVisible() || ! options.getNativeIntegrationsEnabled())
            return;

        engine->evaluateJavascript (makeEmitScript (eventId.toString(), object), nullptr);
    }

    // One line, whatever the payload holds: the payload travels as JSON text inside a string
    // literal, so nothing in it can end the call early, and the page parses it back.
    String WebBrowserComponent::makeEmitScript (const String& eventId, const var& object)
    {
        // For example, id "x" with payload 5 gives window.__JUCE__.backend.emitByBackend("x",
        // "5"); and the page parses "5" back into 5.
        const auto payloadJson = JSON::toString (object, true);
        return "window.__JUCE__.backend.emitByBackend("
               + JSON::toString (var (eventId), true) + ", "
               + JSON::toString (var (payloadJson), true) + ");";
    }

    // Hosts may set parameters on every audio block, hundreds of times a second each. The page
    // needs only the newest value of each by the time it draws, and each script costs the page a
    // task: so at most one per id per frame, those of a frame together, and none queued behind a
    // page that has not run the last yet. A value can thus never pile up anywhere on its way.
    bool WebBrowserComponent::emitValueEvent (const Identifier& eventId, const var& object, bool immediately)
    {
        if (! options.getNativeIntegrationsEnabled())
            return false;

        const auto id = eventId.toString();
        auto entry = std::find_if (valueEvents.begin(), valueEvents.end(), [&id] (const auto& e) { return e.eventId == id; });

        // Entries are created on first use and never removed, so the list holds one entry for each
        // id ever emitted.
        if (entry == valueEvents.end())
            entry = valueEvents.insert (valueEvents.end(), ValueEvent { id, {}, false, false });

        // An older event still waiting would otherwise arrive later in this one's place.
        entry->waiting = false;
        entry->object = var();

        // While hidden the value is dropped, and false tells the caller it did not go out.
        if (! isVisible())
            return false;

        // An immediate value skips the queue even if its id already went out this frame; it marks
        // the id, so a later queued value waits for the next frame.
        if (immediately && engine->isViewShowing())
        {
            entry->sentThisFrame = true;
            engine->evaluateJavascript (makeEmitScript (id, object), nullptr);
            engine->requestDisplayFrame();
            return true;
        }

        // Otherwise the value waits in its entry, replacing any older one, and goes out with the
        // next batch.
        entry->object = object;
        entry->waiting = true;
        sendDueValueEvents();
        return true;
    }

    void WebBrowserComponent::sendDueValueEvents()
    {
        // Nothing is sent while hidden or while the view is not showing; visibilityChanged calls
        // this again.
        if (! isVisible() || ! engine->isViewShowing())
            return;

        // Only one batch script is in flight at a time; entries keep waiting until its callback
        // runs.
        if (! valueScriptRunning)
        {
            String script;

            for (auto& entry : valueEvents)
            {
                // An id already sent this frame keeps its waiting value until handleDisplayFrame
                // clears sentThisFrame.
                if (entry.waiting && ! entry.sentThisFrame)
                {
                    script << makeEmitScript (entry.eventId, entry.object) << "\n";
                    entry.object = var();
                    entry.waiting = false;
                    entry.sentThisFrame = true;
                }
            }

            if (script.isNotEmpty())
            {
                // Set before evaluating because an engine may call back at once, as the blank
                // engine does; the callback clears the flag and sends what has piled up, and
                // setting it afterwards would overwrite that.
                valueScriptRunning = true;

                // Also called when the script failed (no page, or no helper): nothing waits for it then.
                engine->evaluateJavascript (script, [browser = SafePointer<WebBrowserComponent> (this)] (const auto&)
                    {
                        if (browser != nullptr)
                        {
                            browser->valueScriptRunning = false;
                            browser->sendDueValueEvents();
                        }
                    });
            }
        }

        // The next frame frees the ids sent in this one, and sends what still waits.
        if (std::any_of (valueEvents.begin(), valueEvents.end(), [] (const auto& e) { return e.waiting || e.sentThisFrame; }))
            engine->requestDisplayFrame();
    }

    void WebBrowserComponent::handleDisplayFrame()
    {
        // A new frame lets every id send again, and values held back for that reason go out now.
        for (auto& entry : valueEvents)
            entry.sentThisFrame = false;

        sendDueValueEvents();
    }

    void WebBrowserComponent::evaluateJavascript (const String& script, EvaluationCallback callback)
    {
        // With no callback, the engine is given none.
        if (callback == nullptr)
        {
            engine->evaluateJavascript (script, nullptr);
            return;
        }

        engine->evaluateJavascript (script, [callback = std::move (callback)] (const auto& result)
            {
                // Any engine failure is reported as a JavaScript exception carrying the engine's
                // error text.
                if (result.succeeded)
                    callback (EvaluationResult { result.value });
                else
                    callback (EvaluationResult { EvaluationResult::Error { EvaluationResult::Error::Type::javascriptException, result.error } });
            });
    }

    // Overridable hooks that the engine callbacks below forward to; the base versions do nothing.
    void WebBrowserComponent::pageFinishedLoading (const String&) {}

    bool WebBrowserComponent::pageLoadHadNetworkError (const String&) { return true; }

    void WebBrowserComponent::resized()
    {
        // The engine's view, if it has one, fills the component.
        if (auto* view = engine->getViewComponent())
            view->setBounds (getLocalBounds());
    }

    void WebBrowserComponent::parentHierarchyChanged()
    {
        checkWindowAssociation();
    }

    void WebBrowserComponent::visibilityChanged()
    {
        // Showing or hiding may swap the page for a blank one, and values still waiting may now go
        // out.
        checkWindowAssociation();
        sendDueValueEvents();
    }

    // A hidden page would go on running its scripts (and playing any sound it makes), so unless
    // asked to keep it, a blank page stands in for it until the browser shows again.
    void WebBrowserComponent::checkWindowAssociation()
    {
        // isShowing, unlike isVisible, also requires every parent to be visible and the component
        // to be on screen.
        if (isShowing())
        {
            if (blankPageShown)
            {
                blankPageShown = false;
                // Restores the last page the caller asked for.
                engine->goToURL (lastURL);
            }
        }
        else if (! options.keepsPageLoadedWhenBrowserIsHidden() && ! blankPageShown && lastURL.isNotEmpty())
        {
            // Happens once per hiding, and only after some page has been requested.
            blankPageShown = true;
            engine->goToURL ("about:blank");
        }
    }

    //==============================================================================
    void WebBrowserComponent::handleMessageFromPage (const String& message)
    {
        // With integration off, page messages are ignored completely.
        if (! options.getNativeIntegrationsEnabled())
            return;

        // The message is read as an object with eventId and payload; if the parse result has no
        // eventId, the message is dropped.
        const auto parsed = BoundedJson::parse (message);
        const auto eventId = parsed.getProperty ("eventId", {}).toString();

        if (eventId.isEmpty())
            return;

        const auto payload = parsed.getProperty ("payload", {});

        // Invocations are handled here and never reach listeners registered under the same id.
        if (eventId == invokeEventId)
        {
            invokeNativeFunction (payload);
            return;
        }

        // Every listener for the id gets the payload; an id with no listener is ignored.
        const auto [first, last] = eventListeners.equal_range (eventId);

        for (auto it = first; it != last; ++it)
            it->second (payload);
    }

    void WebBrowserComponent::invokeNativeFunction (const var& payload)
    {
        // The payload carries name, params and resultId, for example name "f", params [1, 2] and
        // resultId 7.
        const auto name = payload.getProperty ("name", {}).toString();
        const auto function = nativeFunctions.find (name);

        // The page library has no way to refuse a call, so a name nobody registered leaves the
        // page's promise pending, as the library's own warning at binding time foretells.
        if (function == nativeFunctions.end())
            return;

        NativeFunctionArgs arguments;

        // Params that are not an array leave the function with no arguments.
        if (const auto* params = payload.getProperty ("params", {}).getArray())
            arguments = *params;

        const auto resultId = payload.getProperty ("resultId", {});

        // The completion may be called from any thread, at any later time.
        function->second (arguments, [browser = SafePointer<WebBrowserComponent> (this), resultId] (var result)
            {
                auto object = std::make_unique<DynamicObject>();
                // The page matches the answer to its pending promise by this id.
                object->setProperty ("promiseId", resultId);
                object->setProperty ("result", result);

                // The released DynamicObject is owned by the var from here on.
                auto sendAnswer = [browser, answer = var (object.release())]
                {
                    // The answer is dropped if the browser is hidden by then or integration is
                    // off.
                    if (browser != nullptr)
                        browser->emitEventIfBrowserIsVisible (completeEventId, answer);
                };

                // A function may finish its work elsewhere; the answer still goes out from the
                // message thread, and not at all once the browser is gone.
                if (MessageManager::getInstance()->isThisTheMessageThread())
                    sendAnswer();
                else
                    MessageManager::callAsync (std::move (sendAnswer));
            });
    }

    std::optional<pendrift::webview::BrowserEngine::Resource> WebBrowserComponent::handleResourceRequest (const String& url)
    {
        const auto& provider = options.getResourceProvider();

        if (provider == nullptr)
            return std::nullopt;

        const auto root = getResourceProviderRoot().dropLastCharacters (1);

        if (! url.startsWith (root))
            return std::nullopt;

        auto path = url.substring (root.length());

        if (path.isEmpty())
            path = "/";

        // Guards against a host that merely begins like ours, such as "juce.backend.example".
        if (! path.startsWith ("/"))
            return std::nullopt;

        // The provider receives only the path, which always starts with "/".
        auto resource = provider (path);

        if (! resource.has_value())
            return std::nullopt;

        // Data and MIME type move into the engine's own resource type.
        return pendrift::webview::BrowserEngine::Resource { std::move (resource->data), std::move (resource->mimeType) };
    }

    void WebBrowserComponent::handlePageLoadFinished (const String& url)
    {
        pageFinishedLoading (url);
    }

    void WebBrowserComponent::handlePageLoadFailed (const String&, const String& error)
    {
        // The hook's return value is not used.
        pageLoadHadNetworkError (error);
    }

    String WebBrowserComponent::buildUserScript() const
    {
        String script;

        // With integration off, the script is only the user script.
        if (options.getNativeIntegrationsEnabled())
        {
            auto data = std::make_unique<DynamicObject>();
            auto& lists = data->getProperties();

            const auto append = [&lists] (const String& name, const var& value)
            {
                if (auto* list = lists.getVarPointer (name))
                    list->append (value);
                else
                    lists.set (name, Array<var> { value });
            };

            // The page library reads these lists without checking that they exist.
            for (const auto* name : { "__juce__platform", "__juce__functions", "__juce__registeredGlobalEventIds",
                                      "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" })
                lists.set (name, Array<var>());

            // __juce__platform holds exactly one entry, the platform name.
            append ("__juce__platform", platformName());

            const auto appendOnce = [&lists, &append] (const String& name, const String& value)
            {
                // lists[name] is always an array here, because both lists passed to appendOnce
                // were set above; a name registered twice appears once.
                if (! lists[name].getArray()->contains (value))
                    append (name, value);
            };

            for (const auto& [name, function] : options.getNativeFunctions())
                appendOnce ("__juce__functions", name.toString());

            for (const auto& [eventId, listener] : options.getEventListeners())
                appendOnce ("__juce__registeredGlobalEventIds", eventId.toString());

            // Initialisation data may use any name, including the lists above, and each value is
            // appended to its name's list.
            for (const auto& [name, value] : options.getInitialisationData())
                append (name, value);

            const auto dataJson = JSON::toString (var (data.release()), true);
            // Every occurrence of the placeholder in the page library becomes the data as one-line
            // JSON.
            script = String::fromUTF8 (PendriftWebViewScripts::native_integration_js,
                                       PendriftWebViewScripts::native_integration_jsSize)
                         .replace (initialisationDataPlaceholder, dataJson);
        }

        if (options.getUserScript().isNotEmpty())
        {
            // The user script comes after the library in the same script, on its own line.
            if (script.isNotEmpty())
                script << "\n";

            script << options.getUserScript();
        }

        return script;
    }
}

#endif
