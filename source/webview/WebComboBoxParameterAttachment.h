#pragma once

#include "webview/WebComboBoxRelay.h"
#include "webview/WebRelayParameterAttachment.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** Joins a choice parameter to a combo-box relay both ways. The page sees the parameter's
        choices and its normalised value; a value from the page is clamped to 0..1, snapped to a
        whole choice and set as a complete gesture. A change of the parameter on any thread
        reaches the page from the message thread. */
    class WebComboBoxParameterAttachment : private pendrift::webview::WebRelayParameterAttachment<WebComboBoxRelay>
    {
    public:
        WebComboBoxParameterAttachment (RangedAudioParameter& parameter, WebComboBoxRelay& comboBoxState, UndoManager* undoManager);

        using WebRelayParameterAttachment::sendInitialUpdate;

    private:
        void describe (DynamicObject& properties) const override;
        void showValue (float newPlainValue) override;

        void valueChanged (float newValue) override;

        JUCE_DECLARE_NON_COPYABLE (WebComboBoxParameterAttachment)
    };
}

#endif
