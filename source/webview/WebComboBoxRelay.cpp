/*
 * Keeps the combo box's 0..1 value. setValue stores the value and sends it on, while handleEvent
 * takes a valid number from the page's "valueChanged" before telling listeners, or passes on the
 * page's request for an initial update.
 */
#include "webview/WebComboBoxRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    WebComboBoxRelay::WebComboBoxRelay (StringRef nameIn)
        : WebRelay (nameIn, "__juce__comboBox", "__juce__comboBoxes")
    {
    }

    void WebComboBoxRelay::setValue (float newValue)
    {
        value = newValue;
        emitValueChanged (newValue);
    }

    void WebComboBoxRelay::handleEvent (const var& event)
    {
        const auto type = events::typeOf (event);

        if (type == events::valueChanged)
        {
            if (const auto newValue = events::numberIn (event))
            {
                // numberIn has already turned away non-numbers and values beyond float range, so
                // this cast stays finite.
                value = static_cast<float> (*newValue);
                listeners.call ([this] (Listener& l) { l.valueChanged (value); });
            }
        }
        else if (type == events::requestInitialUpdate)
        {
            listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
        }
    }
}

#endif
