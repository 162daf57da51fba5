#include "webview/WebComboBoxParameterAttachment.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/ParameterValues.h"
#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    WebComboBoxParameterAttachment::WebComboBoxParameterAttachment (RangedAudioParameter& parameterIn,
                                                                    WebComboBoxRelay& comboBoxStateIn,
                                                                    UndoManager* undoManager)
        : comboBoxState (comboBoxStateIn),
          parameter (parameterIn),
          attachment (parameter, [this] (float newPlainValue) { setValue (newPlainValue); }, undoManager)
    {
        comboBoxState.addListener (this);
        sendInitialUpdate();
    }

    WebComboBoxParameterAttachment::~WebComboBoxParameterAttachment()
    {
        comboBoxState.removeListener (this);
    }

    void WebComboBoxParameterAttachment::sendInitialUpdate()
    {
        // A discrete parameter of another kind offers the texts of its steps as its choices.
        const auto* choiceParameter = dynamic_cast<const AudioParameterChoice*> (&parameter);
        const auto choices = choiceParameter != nullptr ? choiceParameter->choices : parameter.getAllValueStrings();

        auto properties = events::makeEvent (events::propertiesChanged);
        properties->setProperty ("name", parameter.getName (100));
        properties->setProperty ("parameterIndex", parameter.getParameterIndex());
        properties->setProperty ("choices", choices);
        comboBoxState.emitEvent (properties.get());

        attachment.sendInitialUpdate();
    }

    void WebComboBoxParameterAttachment::setValue (float newPlainValue)
    {
        comboBoxState.setValue (parameter.convertTo0to1 (newPlainValue));
    }

    void WebComboBoxParameterAttachment::valueChanged (float newValue)
    {
        const auto plainValue = parameter.convertFrom0to1 (jlimit (0.0f, 1.0f, newValue));

        if (! pendrift::webview::isApproximatelyCurrentValue (parameter, plainValue))
            attachment.setValueAsCompleteGesture (plainValue);
    }
}

#endif
