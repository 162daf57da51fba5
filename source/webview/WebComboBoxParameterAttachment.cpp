/*
 * Carries a choice parameter to its combo-box relay as a 0..1 value along with its choices, and
 * carries the page's value back as a complete gesture; the constructor sends the initial update
 * once the relay is being listened to.
 */
#include "webview/WebComboBoxParameterAttachment.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/ParameterValues.h"

namespace juce
{
    WebComboBoxParameterAttachment::WebComboBoxParameterAttachment (RangedAudioParameter& parameterIn,
                                                                    WebComboBoxRelay& comboBoxState,
                                                                    UndoManager* undoManager)
        : WebRelayParameterAttachment (parameterIn, comboBoxState, undoManager)
    {
        sendInitialUpdate();
    }

    void WebComboBoxParameterAttachment::describe (DynamicObject& properties) const
    {
        // A discrete parameter of another kind offers the texts of its steps as its choices.
        const auto* choiceParameter = dynamic_cast<const AudioParameterChoice*> (&parameter);
        const auto choices = choiceParameter != nullptr ? choiceParameter->choices : parameter.getAllValueStrings();

        properties.setProperty ("name", parameter.getName (100));
        properties.setProperty ("parameterIndex", parameter.getParameterIndex());
        properties.setProperty ("choices", choices);
    }

    void WebComboBoxParameterAttachment::showValue (float newPlainValue)
    {
        // For a choice parameter with 4 choices, index 2 becomes 2/3, which is the index over
        // (choices - 1) that the relay expects.
        relay.setValue (parameter.convertTo0to1 (newPlainValue));
    }

    void WebComboBoxParameterAttachment::valueChanged (float newValue)
    {
        // The clamp keeps a stray page value, such as 1.5, inside the range before it is mapped.
        const auto plainValue = parameter.convertFrom0to1 (jlimit (0.0f, 1.0f, newValue));

        // A value the parameter already holds starts no gesture and adds no undo step.
        if (! pendrift::webview::isApproximatelyCurrentValue (parameter, plainValue))
            attachment.setValueAsCompleteGesture (plainValue);
    }
}

#endif
