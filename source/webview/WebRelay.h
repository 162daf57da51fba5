#pragma once

#include "webview/WebBrowserComponent.h"

#include <optional>

#if JUCE_MAJOR_VERSION < 8

namespace pendrift::webview
{
    /** What the slider, combo-box and toggle relays share: their name, the event that carries
        their traffic, the browser that is alive to receive it, and their part of the browser's
        options. Each relay reads the events of its own kind in handleEvent. */
    class WebRelay : public juce::OptionsBuilder<juce::WebBrowserComponent::Options>,
                     private juce::WebViewLifetimeListener
    {
    public:
        /** Sends any event of this relay to the page, such as its properties. */
        void emitEvent (const juce::var& event);

        const juce::String& getName() const noexcept { return name; }
        const juce::Identifier& getEventId() const noexcept { return eventId; }

        juce::WebBrowserComponent::Options buildOptions (const juce::WebBrowserComponent::Options& initialOptions) override;

    protected:
        /** The page library names the event after the kind of control and the relay's name, and
            lists the relay's name under its kind's initialisation key. */
        WebRelay (juce::StringRef name, const char* eventPrefix, const char* initialisationKey);

        /** Called on the message thread as the page's events arrive. */
        virtual void handleEvent (const juce::var& event) = 0;

        /** Sends the relay's value to the page as a "valueChanged" event, unless it is the value
            last sent and the page has neither changed it nor loaded anew since. A host may set a
            parameter to the value it holds on every audio block. The browser may hold the event
            back and send only the newest (see WebBrowserComponent::emitValueEvent); a value sent
            in answer to the page's own change or request goes at once. */
        void emitValueChanged (const juce::var& value);

    private:
        void webViewConstructed (juce::WebBrowserComponent* browserIn) override { browser = browserIn; }
        void webViewDestructed (juce::WebBrowserComponent*) override { browser = nullptr; }
        void receive (const juce::var& event);

        const juce::String name;
        const juce::Identifier eventId;
        const char* const initialisationKey;
        juce::WebBrowserComponent* browser = nullptr;
        std::optional<double> valueSent;
        bool answeringPage = false;

        JUCE_DECLARE_NON_COPYABLE (WebRelay)
    };
}

#endif
