#include "webview/WebRelay.h"

#include "webview/WebRelayEvents.h"

#if JUCE_MAJOR_VERSION < 8

namespace pendrift::webview
{
    WebRelay::WebRelay (juce::StringRef nameIn, const char* eventPrefix, const char* initialisationKeyIn)
        : name (nameIn), eventId (eventPrefix + name), initialisationKey (initialisationKeyIn)
    {
    }

    void WebRelay::emitEvent (const juce::var& event)
    {
        if (browser != nullptr)
            browser->emitEventIfBrowserIsVisible (eventId, event);
    }

    void WebRelay::emitValueChanged (const juce::var& value)
    {
        // Each relay sends one type (a number, or a boolean for a toggle), compared exactly.
        const auto number = static_cast<double> (value);

        if (browser == nullptr || valueSent == number)
            return;

        if (browser->emitValueEvent (eventId, relayEvents::makeValueChangedEvent (value), answeringPage))
            valueSent = number;
    }

    void WebRelay::receive (const juce::var& event)
    {
        const auto type = relayEvents::typeOf (event);

        // The page's control now holds a value of its own and shows it only once it comes back
        // (the page library's setters do not call the page's listeners), or it has just loaded. The
        // answer goes at once: the page waits for it, and these come at the pace of its user.
        const auto pageWaits = type == relayEvents::valueChanged || type == relayEvents::requestInitialUpdate;

        if (pageWaits)
            valueSent.reset();

        const juce::ScopedValueSetter<bool> answering (answeringPage, pageWaits);
        handleEvent (event);
    }

    juce::WebBrowserComponent::Options WebRelay::buildOptions (const juce::WebBrowserComponent::Options& initialOptions)
    {
        return initialOptions.withEventListener (eventId, [this] (juce::var event) { receive (event); })
            .withInitialisationData (initialisationKey, name)
            .withWebViewLifetimeListener (this);
    }
}

#endif
