#include "webview/WebToggleButtonRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    WebToggleButtonRelay::WebToggleButtonRelay (StringRef nameIn)
        : name (nameIn), eventId ("__juce__toggle" + name)
    {
    }

    void WebToggleButtonRelay::setToggleState (bool newState)
    {
        state = newState;
        emitEvent (events::makeValueChangedEvent (newState));
    }

    void WebToggleButtonRelay::emitEvent (const var& event)
    {
        if (browser != nullptr)
            browser->emitEventIfBrowserIsVisible (eventId, event);
    }

    WebBrowserComponent::Options WebToggleButtonRelay::buildOptions (const WebBrowserComponent::Options& initialOptions)
    {
        return initialOptions.withEventListener (eventId, [this] (var event) { handleEvent (event); })
            .withInitialisationData ("__juce__toggles", name)
            .withWebViewLifetimeListener (this);
    }

    void WebToggleButtonRelay::handleEvent (const var& event)
    {
        const auto type = events::typeOf (event);

        if (type == events::valueChanged)
        {
            // The page library sends a boolean; a number is read the way the page would read it.
            const auto newValue = event.getProperty (events::valueKey, {});

            if (! (newValue.isBool() || newValue.isInt() || newValue.isInt64() || newValue.isDouble()))
                return;

            state = static_cast<bool> (newValue);
            listeners.call ([this] (Listener& l) { l.toggleStateChanged (state); });
        }
        else if (type == events::requestInitialUpdate)
        {
            listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
        }
    }
}

#endif
