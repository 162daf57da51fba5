/*
 * Turns a var tree into one line of JSON by walking arrays and objects recursively and writing
 * each leaf as it is met. toText collects the output in a memory stream, and write dispatches on
 * the value's kind: doubles go through formatNumber, while every other scalar goes through
 * juce::JSON::toString.
 */
#include "presets/PresetJsonWriter.h"

namespace
{
    constexpr int maximumDecimalPlaces = 15;

    // Outside these magnitudes fixed notation would lose every significant digit or grow long, so
    // such numbers keep JUCE's scientific form.
    constexpr double smallestFixedMagnitude = 1.0e-5;
    constexpr double largestFixedMagnitude = 1.0e6;
}

juce::String PresetJsonWriter::toText (const juce::var& document)
{
    juce::MemoryOutputStream out;
    write (out, document);
    return out.toString();
}

juce::String PresetJsonWriter::formatNumber (double value)
{
    // JSON has no form for NaN or infinity, so these are written as null.
    if (! std::isfinite (value))
        return "null";

    const auto magnitude = std::abs (value);

    // Zero is excluded because its magnitude, 0, would otherwise fall below the lower bound and be
    // written in scientific form. Both bounds count as outside, so exactly 1e6 and exactly 1e-5
    // are written the JUCE way.
    if (value != 0.0 && (magnitude <= smallestFixedMagnitude || magnitude >= largestFixedMagnitude))
        return juce::JSON::toString (value);

    // A whole number such as 3 is written with one decimal place, "3.0", so it still reads as a
    // double.
    if (value == std::trunc (value))
        return juce::String (value, 1);

    auto text = juce::String (value, maximumDecimalPlaces);
    const auto point = text.indexOfChar ('.');
    auto end = text.length();

    // Trailing zeros are trimmed, but at least one digit stays after the point. For example, 0.25
    // first prints as "0.250000000000000" and is trimmed to "0.25".
    while (end > point + 2 && text[end - 1] == '0')
        --end;

    return text.substring (0, end);
}

void PresetJsonWriter::write (juce::MemoryOutputStream& out, const juce::var& value)
{
    if (value.isDouble())
    {
        out << formatNumber (static_cast<double> (value));
    }
    else if (auto* array = value.getArray())
    {
        out << '[';

        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ", ";

            write (out, array->getReference (i));
        }

        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out << '{';
        const auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            if (i > 0)
                out << ", ";

            // The property name is quoted and escaped as a JSON string.
            out << juce::JSON::toString (properties.getName (i).toString()) << ": ";
            write (out, properties.getValueAt (i));
        }

        out << '}';
    }
    else
    {
        // Strings, booleans, integers and null are written exactly as JUCE writes them.
        out << juce::JSON::toString (value, true);
    }
}
