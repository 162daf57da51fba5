/*
 * Connects a ranged parameter to a WebSliderRelay. The base attachment hands plain values to
 * showValue, which forwards them to the relay. The relay's value and drag callbacks come back here
 * as steps of one gesture. describe fills in the properties the page reads to learn the range and
 * the name.
 */
#include "webview/WebSliderParameterAttachment.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/ParameterValues.h"

namespace juce
{
    WebSliderParameterAttachment::WebSliderParameterAttachment (RangedAudioParameter& parameterIn,
                                                                WebSliderRelay& sliderState,
                                                                UndoManager* undoManager)
        : WebRelayParameterAttachment (parameterIn, sliderState, undoManager)
    {
        // Called in the body, once the base is built, so the page gets the state without first
        // having to ask for it.
        sendInitialUpdate();
    }

    void WebSliderParameterAttachment::describe (DynamicObject& properties) const
    {
        // These fields let the page map its slider position to plain values and back. A skew of 1
        // means a linear range.
        const auto& range = parameter.getNormalisableRange();
        properties.setProperty ("start", range.start);
        properties.setProperty ("end", range.end);
        properties.setProperty ("skew", range.skew);
        // The name is cut to at most 100 characters.
        properties.setProperty ("name", parameter.getName (100));
        properties.setProperty ("label", parameter.getLabel());
        properties.setProperty ("numSteps", parameter.getNumSteps());
        properties.setProperty ("interval", range.interval);
        properties.setProperty ("parameterIndex", parameter.getParameterIndex());
    }

    void WebSliderParameterAttachment::showValue (float newPlainValue)
    {
        relay.setValue (newPlainValue);
    }

    void WebSliderParameterAttachment::sliderValueChanged (float newValue)
    {
        // A value that already matches the parameter sets nothing, so a value the page echoes back
        // adds no change to the gesture.
        if (! pendrift::webview::isApproximatelyCurrentValue (parameter, newValue))
            attachment.setValueAsPartOfGesture (newValue);
    }
}

#endif
