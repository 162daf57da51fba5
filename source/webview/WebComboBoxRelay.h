#pragma once

#include "webview/WebRelay.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** The native end of a combo box on the page: the page library's getComboBoxState with the
        same name talks to it through the event "__juce__comboBox" followed by the name. The value
        is the choice index divided by (number of choices - 1). */
    class WebComboBoxRelay : public pendrift::webview::WebRelay
    {
    public:
        /** Called on the message thread as the page's events arrive. */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            virtual void valueChanged (float newValue) = 0;
            virtual void initialUpdateRequested() = 0;
        };

        explicit WebComboBoxRelay (StringRef name);

        /** Sends the value to the page, unless the page has it already. */
        void setValue (float newValue);
        float getValue() const noexcept { return value; }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void handleEvent (const var& event) override;

        float value = 0.0f;
        ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (WebComboBoxRelay)
    };
}

#endif
