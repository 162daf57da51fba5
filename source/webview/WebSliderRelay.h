#pragma once

#include "webview/WebRelay.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** The native end of a slider on the page: the page library's getSliderState with the same
        name talks to it through the event "__juce__slider" followed by the name. Add it to the
        browser's options with withOptionsFrom; it then sends its events to that browser while
        the browser exists. */
    class WebSliderRelay : public pendrift::webview::WebRelay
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

        /** Sends the value to the page, unless the page has it already; the page's value is the
            parameter's plain value. */
        void setValue (float newValue);

        /** The value last set or received from the page. */
        float getValue() const noexcept { return value; }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void handleEvent (const var& event) override;

        float value = 0.0f;
        ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (WebSliderRelay)
    };
}

#endif
