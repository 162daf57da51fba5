#pragma once

#include "webview/WebRelayParameterAttachment.h"
#include "webview/WebToggleButtonRelay.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** Joins an on/off parameter to a toggle relay both ways: the page sees true from 0.5 up, and
        its true or false sets 1 or 0 as a complete gesture. A change of the parameter on any
        thread reaches the page from the message thread. */
    class WebToggleButtonParameterAttachment : private pendrift::webview::WebRelayParameterAttachment<WebToggleButtonRelay>
    {
    public:
        WebToggleButtonParameterAttachment (RangedAudioParameter& parameter, WebToggleButtonRelay& button, UndoManager* undoManager);

        using WebRelayParameterAttachment::sendInitialUpdate;

    private:
        void describe (DynamicObject& properties) const override;
        void showValue (float newPlainValue) override;

        void toggleStateChanged (bool newState) override;

        JUCE_DECLARE_NON_COPYABLE (WebToggleButtonParameterAttachment)
    };
}

#endif
