#pragma once

#include "webview/WebRelayEvents.h"

#if JUCE_MAJOR_VERSION < 8

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendrift::webview
{
    /** What the slider, combo-box and toggle attachments share: listening to their relay for as
        long as they live, and an initial update that sends the parameter's properties, then its
        value. Each attachment says which properties the page sees, and how a plain value of the
        parameter shows on its relay; it sends the initial update at the end of its own
        constructor, since describe and showValue do not exist yet while this one runs. */
    template <typename Relay>
    class WebRelayParameterAttachment : protected Relay::Listener
    {
    public:
        ~WebRelayParameterAttachment() override
        {
            relay.removeListener (this);
        }

        /** Sends the parameter's properties, then its value. */
        void sendInitialUpdate()
        {
            auto properties = relayEvents::makeEvent (relayEvents::propertiesChanged);
            describe (*properties);
            relay.emitEvent (properties.get());

            attachment.sendInitialUpdate();
        }

    protected:
        WebRelayParameterAttachment (juce::RangedAudioParameter& parameterIn, Relay& relayIn, juce::UndoManager* undoManager)
            : relay (relayIn),
              parameter (parameterIn),
              attachment (parameter, [this] (float newPlainValue) { showValue (newPlainValue); }, undoManager)
        {
            relay.addListener (this);
        }

        /** Adds the properties the page sees to a "propertiesChanged" event, in the page's order. */
        virtual void describe (juce::DynamicObject& properties) const = 0;

        /** Shows a plain value of the parameter on the relay. */
        virtual void showValue (float newPlainValue) = 0;

        void initialUpdateRequested() override { sendInitialUpdate(); }

        Relay& relay;
        juce::RangedAudioParameter& parameter;
        juce::ParameterAttachment attachment;

    private:
        JUCE_DECLARE_NON_COPYABLE (WebRelayParameterAttachment)
    };
}

#endif
