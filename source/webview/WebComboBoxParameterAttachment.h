#pragma once

#include "webview/WebComboBoxRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
    /** Joins a choice parameter to a combo-box relay both ways. The page sees the parameter's
        choices and its normalised value; a value from the page is clamped to 0..1, snapped to a
        whole choice and set as a complete gesture. A change of the parameter on any thread
        reaches the page from the message thread. */
    class WebComboBoxParameterAttachment : private WebComboBoxRelay::Listener
    {
    public:
        WebComboBoxParameterAttachment (RangedAudioParameter& parameter, WebComboBoxRelay& comboBoxState, UndoManager* undoManager);
        ~WebComboBoxParameterAttachment() override;

        /** Sends the parameter's properties, then its value. */
        void sendInitialUpdate();

    private:
        void setValue (float newPlainValue);

        void valueChanged (float newValue) override;
        void initialUpdateRequested() override { sendInitialUpdate(); }

        WebComboBoxRelay& comboBoxState;
        RangedAudioParameter& parameter;
        ParameterAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (WebComboBoxParameterAttachment)
    };
}

#endif
