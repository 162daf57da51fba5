/*
 * Stands in for a browser engine in tests. The Installer's factory gives each new browser
 * component a TestBrowserEngine and remembers the newest one until it is destroyed. A script made
 * only of emitByBackend calls is decoded into PageEvents and answered at once or held. Any other
 * script is logged and answered through evaluate. The page's side is played by building the JSON
 * the page library would post and passing it to the client, and a display frame is delivered only
 * after the browser has requested one.
 */
#include "helpers/TestBrowserEngine.h"

#include <algorithm>
#include <utility>

namespace pendrift::test
{
    namespace
    {
        constexpr auto emitPrefix = "window.__JUCE__.backend.emitByBackend(";
        constexpr auto emitSuffix = ");";
    }

    TestBrowserEngine::Installer::Installer()
    {
        webview::BrowserEngine::setFactory ([this] (Client& client, const Settings& settings)
            {
                auto engine = std::make_unique<TestBrowserEngine> (client, settings, nullptr);
                auto* raw = engine.get();
                // The pointer is cleared only if this engine is still the newest, so destroying an
                // older engine leaves a newer one reachable.
                raw->onDestroyed = [this, raw]
                {
                    if (latest == raw)
                        latest = nullptr;
                };
                latest = raw;
                return std::unique_ptr<webview::BrowserEngine> (std::move (engine));
            });
    }

    TestBrowserEngine::Installer::~Installer()
    {
        webview::BrowserEngine::setFactory (nullptr);
    }

    TestBrowserEngine& TestBrowserEngine::Installer::engine() const
    {
        jassert (latest != nullptr);
        return *latest;
    }

    TestBrowserEngine::TestBrowserEngine (Client& clientIn, const Settings& settingsIn, std::function<void()> onDestroyedIn)
        : settings (settingsIn), client (clientIn), onDestroyed (std::move (onDestroyedIn))
    {
    }

    TestBrowserEngine::~TestBrowserEngine()
    {
        if (onDestroyed != nullptr)
            onDestroyed();
    }

    void TestBrowserEngine::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
    {
        // The browser sends events one call per line, several lines when it sends several at once.
        auto lines = juce::StringArray::fromLines (script.trim());
        lines.removeEmptyStrings();
        const auto isEventCall = [] (const juce::String& line)
        {
            const auto trimmed = line.trim();
            return trimmed.startsWith (emitPrefix) && trimmed.endsWith (emitSuffix);
        };

        // Every line must be an event call, so a script mixing an event with any other statement,
        // or an empty script, goes to otherScripts as a whole.
        if (! lines.isEmpty() && std::all_of (lines.begin(), lines.end(), isEventCall))
        {
            ++eventScripts;

            for (const auto& line : lines)
            {
                // The arguments are JSON values, so as an array they parse as JSON: the event id
                // and the payload's JSON text.
                const auto trimmed = line.trim();
                // For the line emitByBackend("x", "{}"); the text after the prefix is "x", "{}");
                // and dropping the final two characters and adding brackets gives ["x", "{}"], a
                // two-element array.
                const auto arguments = juce::JSON::parse ("[" + trimmed.fromFirstOccurrenceOf (emitPrefix, false, false).dropLastCharacters (2) + "]");
                const auto payloadJson = arguments[1].toString();
                // The payload arrives as JSON text, so it is kept as text and also parsed again
                // into a var.
                pageEvents.push_back ({ line, arguments[0].toString(), payloadJson, juce::JSON::fromString (payloadJson),
                                        juce::MessageManager::getInstance()->isThisTheMessageThread() });
            }

            if (callback != nullptr)
            {
                // A held callback is not called until answerHeldEventScripts runs.
                if (holdEventScripts)
                    heldEventScripts.push_back (std::move (callback));
                else
                    callback ({ true, {}, {} });
            }

            return;
        }

        otherScripts.add (script);

        if (callback != nullptr)
            callback (evaluate != nullptr ? evaluate (script) : EvaluationResult { true, {}, {} });
    }

    void TestBrowserEngine::answerHeldEventScripts()
    {
        // The list is emptied before any callback runs, so scripts held while these callbacks run
        // are kept for a later call instead of being answered here.
        for (const auto& callback : std::exchange (heldEventScripts, {}))
            callback ({ true, {}, {} });
    }

    void TestBrowserEngine::setViewShowing (bool shouldShow)
    {
        viewShowing = shouldShow;
        // The flag changes first, so the client reads the new value through isViewShowing.
        client.handleViewShowingChanged();
    }

    bool TestBrowserEngine::displayFrame()
    {
        // The request is consumed before the client handles the frame, so a request made during
        // handleDisplayFrame sets the flag again and the next call delivers it.
        if (! std::exchange (frameRequested, false))
            return false;

        client.handleDisplayFrame();
        return true;
    }

    int TestBrowserEngine::displayFramesUntilIdle (int limit)
    {
        auto frames = 0;

        // The limit stops a client that requests a new frame from every frame: with endless
        // requests and the default limit, the result is 1000.
        while (frames < limit && displayFrame())
            ++frames;

        return frames;
    }

    void TestBrowserEngine::pageEmits (const juce::String& eventId, const juce::var& payload)
    {
        auto message = std::make_unique<juce::DynamicObject>();
        message->setProperty ("eventId", eventId);
        message->setProperty ("payload", payload);
        // The message is {"eventId": ..., "payload": ...} written on one line.
        client.handleMessageFromPage (juce::JSON::toString (juce::var (message.release()), true));
    }

    void TestBrowserEngine::pageSendsRelayEvent (const juce::String& eventId, const juce::String& eventType, const juce::var& value)
    {
        auto payload = std::make_unique<juce::DynamicObject>();
        payload->setProperty ("eventType", eventType);

        // A void value leaves the key out instead of sending an empty value.
        if (! value.isVoid())
            payload->setProperty ("value", value);

        pageEmits (eventId, payload.release());
    }

    void TestBrowserEngine::pageInvokes (const juce::String& name, std::initializer_list<juce::var> params, int resultId)
    {
        auto payload = std::make_unique<juce::DynamicObject>();
        payload->setProperty ("name", name);
        payload->setProperty ("params", juce::Array<juce::var> (params));
        payload->setProperty ("resultId", resultId);
        // An invocation is an ordinary emit of the __juce__invoke event, so the client receives it
        // through the same path as any other page event.
        pageEmits ("__juce__invoke", payload.release());
    }

    std::vector<TestBrowserEngine::PageEvent> TestBrowserEngine::eventsFor (const juce::String& eventId) const
    {
        std::vector<PageEvent> found;

        for (const auto& event : pageEvents)
            if (event.eventId == eventId)
                found.push_back (event);

        return found;
    }
}
