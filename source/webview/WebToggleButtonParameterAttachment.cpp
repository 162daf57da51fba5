#include "webview/WebToggleButtonParameterAttachment.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/ParameterValues.h"
#include "webview/WebRelayEvents.h"

namespace juce
{
    namespace events = pendrift::webview::relayEvents;

    WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (RangedAudioParameter& parameterIn,
                                                                            WebToggleButtonRelay& buttonIn,
                                                                            UndoManager* undoManager)
        : button (buttonIn),
          parameter (parameterIn),
          attachment (parameter, [this] (float newPlainValue) { setValue (newPlainValue); }, undoManager)
    {
        button.addListener (this);
        sendInitialUpdate();
    }

    WebToggleButtonParameterAttachment::~WebToggleButtonParameterAttachment()
    {
        button.removeListener (this);
    }

    void WebToggleButtonParameterAttachment::sendInitialUpdate()
    {
        auto properties = events::makeEvent (events::propertiesChanged);
        properties->setProperty ("name", parameter.getName (100));
        properties->setProperty ("parameterIndex", parameter.getParameterIndex());
        button.emitEvent (properties.get());

        attachment.sendInitialUpdate();
    }

    void WebToggleButtonParameterAttachment::setValue (float newPlainValue)
    {
        button.setToggleState (newPlainValue >= 0.5f);
    }

    void WebToggleButtonParameterAttachment::toggleStateChanged (bool newState)
    {
        const auto plainValue = newState ? 1.0f : 0.0f;

        if (! pendrift::webview::isApproximatelyCurrentValue (parameter, plainValue))
            attachment.setValueAsCompleteGesture (plainValue);
    }
}

#endif
