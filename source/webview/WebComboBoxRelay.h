#pragma once

#include "webview/WebBrowserComponent.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** The native end of a combo box on the page: the page library's getComboBoxState with the
        same name talks to it through the event "__juce__comboBox" followed by the name. The value
        is the choice index divided by (number of choices - 1). */
    class WebComboBoxRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                             private WebViewLifetimeListener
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

        void setValue (float newValue);
        float getValue() const noexcept { return value; }

        /** Sends any event of this relay to the page, such as its properties. */
        void emitEvent (const var& event);

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

        const String& getName() const noexcept { return name; }
        const Identifier& getEventId() const noexcept { return eventId; }

        WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override;

    private:
        void handleEvent (const var& event);
        void webViewConstructed (WebBrowserComponent* browserIn) override { browser = browserIn; }
        void webViewDestructed (WebBrowserComponent*) override { browser = nullptr; }

        const String name;
        const Identifier eventId;
        WebBrowserComponent* browser = nullptr;
        float value = 0.0f;
        ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (WebComboBoxRelay)
    };
}

#endif
