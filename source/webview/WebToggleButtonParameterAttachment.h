#pragma once

#include "webview/WebToggleButtonRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
    /** Joins an on/off parameter to a toggle relay both ways: the page sees true from 0.5 up, and
        its true or false sets 1 or 0 as a complete gesture. A change of the parameter on any
        thread reaches the page from the message thread. */
    class WebToggleButtonParameterAttachment : private WebToggleButtonRelay::Listener
    {
    public:
        WebToggleButtonParameterAttachment (RangedAudioParameter& parameter, WebToggleButtonRelay& button, UndoManager* undoManager);
        ~WebToggleButtonParameterAttachment() override;

        /** Sends the parameter's properties, then its value. */
        void sendInitialUpdate();

    private:
        void setValue (float newPlainValue);

        void toggleStateChanged (bool newState) override;
        void initialUpdateRequested() override { sendInitialUpdate(); }

        WebToggleButtonRelay& button;
        RangedAudioParameter& parameter;
        ParameterAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (WebToggleButtonParameterAttachment)
    };
}

#endif
