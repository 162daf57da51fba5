/*
 * The native end of a page slider. setValue stores a value and sends it to the page. handleEvent
 * reads each page event by its type, updates the stored value and passes the event on to every
 * listener. A valueChanged event that carries no number is dropped.
 */
#include "webview/WebSliderRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    // The first string is the event prefix that the header pairs with the page's name; the second
    // is passed to the base as it stands.
    WebSliderRelay::WebSliderRelay (StringRef nameIn)
        : WebRelay (nameIn, "__juce__slider", "__juce__sliders")
    {
    }

    void WebSliderRelay::setValue (float newValue)
    {
        // Stored before it is sent, so getValue already matches what the page is told.
        value = newValue;
        emitValueChanged (newValue);
    }

    void WebSliderRelay::handleEvent (const var& event)
    {
        const auto type = events::typeOf (event);

        if (type == events::valueChanged)
        {
            if (const auto newValue = events::numberIn (event))
            {
                // Stored before listeners run, so a listener that calls getValue sees the new
                // value. The page's double is narrowed to float here.
                value = static_cast<float> (*newValue);
                listeners.call ([this] (Listener& l) { l.sliderValueChanged (value); });
            }
        }
        else if (type == events::sliderDragStarted)
        {
            // Drag start and end carry no value; they bracket the value changes of one drag.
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
