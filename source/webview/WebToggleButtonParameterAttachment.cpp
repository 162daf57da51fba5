/*
 * Connects an on/off parameter to a WebToggleButtonRelay. Plain values from the base go to the
 * page as a boolean, and the page's boolean comes back as a plain value of 0 or 1. describe gives
 * the page only a name and an index, since a toggle has no range to share.
 */
#include "webview/WebToggleButtonParameterAttachment.h"

#if JUCE_MAJOR_VERSION < 8

#include "webview/ParameterValues.h"

namespace juce
{
    WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (RangedAudioParameter& parameterIn,
                                                                            WebToggleButtonRelay& button,
                                                                            UndoManager* undoManager)
        : WebRelayParameterAttachment (parameterIn, button, undoManager)
    {
        sendInitialUpdate();
    }

    void WebToggleButtonParameterAttachment::describe (DynamicObject& properties) const
    {
        properties.setProperty ("name", parameter.getName (100));
        properties.setProperty ("parameterIndex", parameter.getParameterIndex());
    }

    void WebToggleButtonParameterAttachment::showValue (float newPlainValue)
    {
        // The state is cut at 0.5: a plain value of 0.4 shows as off, and 0.5 or more shows as on.
        relay.setToggleState (newPlainValue >= 0.5f);
    }

    void WebToggleButtonParameterAttachment::toggleStateChanged (bool newState)
    {
        const auto plainValue = newState ? 1.0f : 0.0f;

        // A toggle has no drag, so each click is its own complete gesture. A state that is already
        // set changes nothing.
        if (! pendrift::webview::isApproximatelyCurrentValue (parameter, plainValue))
            attachment.setValueAsCompleteGesture (plainValue);
    }
}

#endif
