#include "webview/WebSliderRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    WebSliderRelay::WebSliderRelay (StringRef nameIn)
        : name (nameIn), eventId ("__juce__slider" + name)
    {
    }

    void WebSliderRelay::setValue (float newValue)
    {
        value = newValue;
        emitEvent (events::makeValueChangedEvent (newValue));
    }

    void WebSliderRelay::emitEvent (const var& event)
    {
        if (browser != nullptr)
            browser->emitEventIfBrowserIsVisible (eventId, event);
    }

    WebBrowserComponent::Options WebSliderRelay::buildOptions (const WebBrowserComponent::Options& initialOptions)
    {
        return initialOptions.withEventListener (eventId, [this] (var event) { handleEvent (event); })
            .withInitialisationData ("__juce__sliders", name)
            .withWebViewLifetimeListener (this);
    }

    void WebSliderRelay::handleEvent (const var& event)
    {
        const auto type = events::typeOf (event);

        if (type == events::valueChanged)
        {
            if (const auto newValue = events::numberIn (event))
            {
                value = static_cast<float> (*newValue);
                listeners.call ([this] (Listener& l) { l.sliderValueChanged (value); });
            }
        }
        else if (type == events::sliderDragStarted)
        {
            listeners.call ([] (Listener& l) { l.sliderDragStarted(); });
        }
        else if (type == events::sliderDragEnded)
        {
            listeners.call ([] (Listener& l) { l.sliderDragEnded(); });
        }
        else if (type == events::requestInitialUpdate)
        {
            listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
        }
    }
}

#endif
