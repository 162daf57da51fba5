/*
 * The native end of a page toggle. setToggleState stores a boolean and sends it to the page.
 * handleEvent turns the page's valueChanged and requestInitialUpdate events into listener calls
 * and ignores every other event type.
 */
#include "webview/WebToggleButtonRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    WebToggleButtonRelay::WebToggleButtonRelay (StringRef nameIn)
        : WebRelay (nameIn, "__juce__toggle", "__juce__toggles")
    {
    }

    void WebToggleButtonRelay::setToggleState (bool newState)
    {
        state = newState;
        emitValueChanged (newState);
    }

    void WebToggleButtonRelay::handleEvent (const var& event)
    {
        const auto type = events::typeOf (event);

        if (type == events::valueChanged)
        {
            // The page library sends a boolean; a number is read the way the page would read it.
            const auto newValue = event.getProperty (events::valueKey, {});

            // Strings, objects and missing values are ignored rather than converted.
            if (! (newValue.isBool() || newValue.isInt() || newValue.isInt64() || newValue.isDouble()))
                return;

            // var's conversion to bool treats any nonzero number as true, so 2 or 0.5 turns the
            // toggle on.
            state = static_cast<bool> (newValue);
            // Listeners run after the state is stored, so getToggleState already agrees with what
            // they are told.
            listeners.call ([this] (Listener& l) { l.toggleStateChanged (state); });
        }
        else if (type == events::requestInitialUpdate)
        {
            listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
        }
    }
}

#endif
