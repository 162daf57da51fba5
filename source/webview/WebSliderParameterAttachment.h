#pragma once

#include "webview/WebSliderRelay.h"

#if JUCE_MAJOR_VERSION < 8

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
    /** Joins a parameter to a slider relay both ways. The page sees the parameter's plain value
        and its range; a value from the page is snapped, normalised and set as part of the gesture
        that the page's drag begins and ends. A change of the parameter on any thread reaches the
        page from the message thread. */
    class WebSliderParameterAttachment : private WebSliderRelay::Listener
    {
    public:
        WebSliderParameterAttachment (RangedAudioParameter& parameter, WebSliderRelay& sliderState, UndoManager* undoManager);
        ~WebSliderParameterAttachment() override;

        /** Sends the parameter's properties, then its value. */
        void sendInitialUpdate();

    private:
        void setValue (float newPlainValue);

        void sliderValueChanged (float newValue) override;
        void sliderDragStarted() override { attachment.beginGesture(); }
        void sliderDragEnded() override { attachment.endGesture(); }
        void initialUpdateRequested() override { sendInitialUpdate(); }

        WebSliderRelay& sliderState;
        RangedAudioParameter& parameter;
        ParameterAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (WebSliderParameterAttachment)
    };
}

#endif
