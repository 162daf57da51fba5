#pragma once

#include "webview/WebBrowserComponent.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** The native end of a slider on the page: the page library's getSliderState with the same
        name talks to it through the event "__juce__slider" followed by the name. Add it to the
        browser's options with withOptionsFrom; it then sends its events to that browser while
        the browser exists. */
    class WebSliderRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                           private WebViewLifetimeListener
    {
    public:
        /** Called on the message thread as the page's events arrive. */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            virtual void sliderValueChanged (float newValue) = 0;
            virtual void sliderDragStarted() = 0;
            virtual void sliderDragEnded() = 0;
            virtual void initialUpdateRequested() = 0;
        };

        explicit WebSliderRelay (StringRef name);

        /** Sends the value to the page; the page's value is the parameter's plain value. */
        void setValue (float newValue);

        /** The value last set or received from the page. */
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

        JUCE_DECLARE_NON_COPYABLE (WebSliderRelay)
    };
}

#endif
