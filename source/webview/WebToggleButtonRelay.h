#pragma once

#include "webview/WebRelay.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** The native end of a toggle on the page: the page library's getToggleState with the same
        name talks to it through the event "__juce__toggle" followed by the name. */
    class WebToggleButtonRelay : public pendrift::webview::WebRelay
    {
    public:
        /** Called on the message thread as the page's events arrive. */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            virtual void toggleStateChanged (bool newState) = 0;
            virtual void initialUpdateRequested() = 0;
        };

        explicit WebToggleButtonRelay (StringRef name);

        /** Sends the state to the page, unless the page has it already. */
        void setToggleState (bool newState);
        bool getToggleState() const noexcept { return state; }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void handleEvent (const var& event) override;

        bool state = false;
        ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (WebToggleButtonRelay)
    };
}

#endif
