#include "webview/WebSliderParameterAttachment.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/ParameterValues.h"
#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    WebSliderParameterAttachment::WebSliderParameterAttachment (RangedAudioParameter& parameterIn,
                                                                WebSliderRelay& sliderStateIn,
                                                                UndoManager* undoManager)
        : sliderState (sliderStateIn),
          parameter (parameterIn),
          attachment (parameter, [this] (float newPlainValue) { setValue (newPlainValue); }, undoManager)
    {
        sliderState.addListener (this);
        sendInitialUpdate();
    }

    WebSliderParameterAttachment::~WebSliderParameterAttachment()
    {
        sliderState.removeListener (this);
    }

    void WebSliderParameterAttachment::sendInitialUpdate()
    {
        const auto& range = parameter.getNormalisableRange();
        auto properties = events::makeEvent (events::propertiesChanged);
        properties->setProperty ("start", range.start);
        properties->setProperty ("end", range.end);
        properties->setProperty ("skew", range.skew);
        properties->setProperty ("name", parameter.getName (100));
        properties->setProperty ("label", parameter.getLabel());
        properties->setProperty ("numSteps", parameter.getNumSteps());
        properties->setProperty ("interval", range.interval);
        properties->setProperty ("parameterIndex", parameter.getParameterIndex());
        sliderState.emitEvent (properties.get());

        attachment.sendInitialUpdate();
    }

    void WebSliderParameterAttachment::setValue (float newPlainValue)
    {
        sliderState.setValue (newPlainValue);
    }

    void WebSliderParameterAttachment::sliderValueChanged (float newValue)
    {
        if (! pendrift::webview::isApproximatelyCurrentValue (parameter, newValue))
            attachment.setValueAsPartOfGesture (newValue);
    }
}

#endif
