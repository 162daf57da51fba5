#include "webview/WebRelay.h"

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

    juce::WebBrowserComponent::Options WebRelay::buildOptions (const juce::WebBrowserComponent::Options& initialOptions)
    {
        return initialOptions.withEventListener (eventId, [this] (juce::var event) { handleEvent (event); })
            .withInitialisationData (initialisationKey, name)
            .withWebViewLifetimeListener (this);
    }
}

#endif
