#pragma once

#include <juce_core/juce_core.h>
#include <cmath>
#include <limits>
#include <optional>

/** The event vocabulary that relays and the page library share. */
namespace pendrift::webview::relayEvents
{
    inline constexpr auto eventTypeKey = "eventType";
    inline constexpr auto valueKey = "value";

    inline constexpr auto valueChanged = "valueChanged";
    inline constexpr auto propertiesChanged = "propertiesChanged";
    inline constexpr auto requestInitialUpdate = "requestInitialUpdate";
    inline constexpr auto sliderDragStarted = "sliderDragStarted";
    inline constexpr auto sliderDragEnded = "sliderDragEnded";

    inline juce::String typeOf (const juce::var& event)
    {
        return event.getProperty (eventTypeKey, {}).toString();
    }

    /** The value a page sent with "valueChanged", when it is a number that stays finite as the float
        the relays hand on (JSON text such as 1e999 reads as infinity, and 1e39 becomes one as a float,
        which a parameter's range cannot map). */
    inline std::optional<double> numberIn (const juce::var& event)
    {
        const auto value = event.getProperty (valueKey, {});

        if (value.isInt() || value.isInt64()
            || (value.isDouble() && std::abs ((double) value) <= (double) std::numeric_limits<float>::max()))
            return static_cast<double> (value);

        return std::nullopt;
    }

    /** An event object of the given type; the attachments add their properties to it. */
    inline juce::DynamicObject::Ptr makeEvent (const char* type)
    {
        juce::DynamicObject::Ptr event = new juce::DynamicObject();
        event->setProperty (eventTypeKey, type);
        return event;
    }

    inline juce::var makeValueChangedEvent (const juce::var& value)
    {
        auto event = makeEvent (valueChanged);
        event->setProperty (valueKey, value);
        return event.get();
    }
}
