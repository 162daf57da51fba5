#pragma once

#include "webview/WebRelayParameterAttachment.h"
#include "webview/WebSliderRelay.h"

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** Joins a parameter to a slider relay both ways. The page sees the parameter's plain value
        and its range; a value from the page is snapped, normalised and set as part of the gesture
        that the page's drag begins and ends. A change of the parameter on any thread reaches the
        page from the message thread. */
    class WebSliderParameterAttachment : private pendrift::webview::WebRelayParameterAttachment<WebSliderRelay>
    {
    public:
        WebSliderParameterAttachment (RangedAudioParameter& parameter, WebSliderRelay& sliderState, UndoManager* undoManager);

        using WebRelayParameterAttachment::sendInitialUpdate;

    private:
        void describe (DynamicObject& properties) const override;
        void showValue (float newPlainValue) override;

        void sliderValueChanged (float newValue) override;
        void sliderDragStarted() override { attachment.beginGesture(); }
        void sliderDragEnded() override { attachment.endGesture(); }

        JUCE_DECLARE_NON_COPYABLE (WebSliderParameterAttachment)
    };
}

#endif
