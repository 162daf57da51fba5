#pragma once

#include "webview/WebBrowserComponent.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** The native end of a toggle on the page: the page library's getToggleState with the same
        name talks to it through the event "__juce__toggle" followed by the name. */
    class WebToggleButtonRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                                 private WebViewLifetimeListener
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

        void setToggleState (bool newState);
        bool getToggleState() const noexcept { return state; }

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
        bool state = false;
        ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (WebToggleButtonRelay)
    };
}

#endif
