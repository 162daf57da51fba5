/*
 * Checks that a new processor exposes its parameters exactly as the table lists them: in order,
 * with their IDs, names, labels, ranges, choices and defaults. It then checks that setting a
 * normalised value yields the expected plain value after skew and snapping. Each table row drives
 * the generic checks on the ranged base class and one type-specific branch, chosen by the row's
 * kind.
 */
#include "processor/PendriftAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    enum class Kind { floating, choice, toggle };

    // One expected parameter. The range fields matter only for floating rows and choices only for
    // choice rows. defaultValue is a plain value, a choice index or a 0/1 toggle state, while
    // normalisedDefault is what the host sees.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        Kind kind;
        float start, end, interval, skew;
        std::vector<const char*> choices;
        float defaultValue;
        const char* label;
        float normalisedDefault;
    };

    // Worked: wobble_rate's 2.0 Hz in 0.1 to 10 with skew 0.5 gives ((2.0 - 0.1) / 9.9)^0.5 =
    // 0.19192^0.5 ≈ 0.43809. A choice default is its index over the last index, so unison_voices
    // at index 1 of 0..4 is 0.25.
    const std::vector<ParameterRow> layoutTable {
        { "blend", "Blend", Kind::floating, 0, 1, 0.01f, 1, {}, 0.5f, "", 0.5f },
        { "wobble_era", "Wobble Era", Kind::choice, 0, 0, 0, 0, { "60s", "70s", "80s" }, 1, "", 0.5f },
        { "wobble_rate", "Wobble Rate", Kind::floating, 0.1f, 10, 0.01f, 0.5f, {}, 2.0f, "Hz", 0.43809f },
        { "wobble_depth", "Wobble Depth", Kind::floating, 0, 100, 0.1f, 1, {}, 25.0f, "cents", 0.25f },
        { "wobble_shape", "Wobble Shape", Kind::choice, 0, 0, 0, 0, { "Sine", "Triangle", "Random" }, 0, "", 0.0f },
        { "wobble_sync", "Wobble Sync", Kind::toggle, 0, 0, 0, 0, {}, 0, "", 0.0f },
        { "unison_voices", "Unison Voices", Kind::choice, 0, 0, 0, 0, { "2", "3", "4", "5", "7" }, 1, "", 0.25f },
        { "unison_detune", "Unison Detune", Kind::floating, 0, 50, 0.1f, 1, {}, 15.0f, "cents", 0.3f },
        { "unison_dist", "Unison Distribution", Kind::choice, 0, 0, 0, 0, { "Linear", "Exp", "Random" }, 0, "", 0.0f },
        { "unison_spread", "Unison Spread", Kind::floating, 0, 100, 0.1f, 1, {}, 75.0f, "%", 0.75f },
        { "width", "Width", Kind::floating, 0, 200, 0.1f, 1, {}, 100.0f, "%", 0.5f },
        { "mix", "Mix", Kind::floating, 0, 100, 0.1f, 1, {}, 50.0f, "%", 0.5f },
        { "focus_low", "Focus Low", Kind::floating, 20, 500, 1, 0.3f, {}, 20.0f, "Hz", 0.0f },
        { "focus_high", "Focus High", Kind::floating, 1000, 20000, 1, 0.3f, {}, 20000.0f, "Hz", 1.0f },
        { "mono_safe", "Mono Safe", Kind::toggle, 0, 0, 0, 0, {}, 1, "", 1.0f },
        { "delay", "Pre-Delay", Kind::floating, 0, 50, 0.1f, 1, {}, 0.0f, "ms", 0.0f },
        { "feedback", "Feedback", Kind::floating, 0, 80, 0.1f, 1, {}, 0.0f, "%", 0.0f },
        { "random_amt", "Randomization", Kind::floating, 0, 100, 0.1f, 1, {}, 15.0f, "%", 0.15f },
    };
}

TEST (ParameterLayout, everyParameterMatchesTheLayoutTableInOrder)
{
    PendriftAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of the parameter
    // list.
    ASSERT_EQ (parameters.size(), (int) layoutTable.size());

    for (size_t i = 0; i < layoutTable.size(); ++i)
    {
        const auto& row = layoutTable[i];
        SCOPED_TRACE (row.id);

        // Every row's parameter must at least be ranged; the kind-specific cast below then checks
        // the concrete type.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        // A fresh processor's current value must equal its default, so both are compared against
        // the same normalised figure.
        EXPECT_NEAR (ranged->getDefaultValue(), row.normalisedDefault, 1.0e-5f);
        EXPECT_NEAR (ranged->getValue(), row.normalisedDefault, 1.0e-5f);

        switch (row.kind)
        {
            case Kind::floating:
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (ranged);
                ASSERT_NE (p, nullptr);
                EXPECT_FLOAT_EQ (p->range.start, row.start);
                EXPECT_FLOAT_EQ (p->range.end, row.end);
                EXPECT_FLOAT_EQ (p->range.interval, row.interval);
                EXPECT_FLOAT_EQ (p->range.skew, row.skew);
                EXPECT_FALSE (p->range.symmetricSkew);
                // get() returns the plain value, so this checks defaultValue directly, for example
                // 25 cents for wobble_depth.
                EXPECT_FLOAT_EQ (p->get(), row.defaultValue);
                break;
            }
            case Kind::choice:
            {
                auto* p = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->choices, juce::StringArray (row.choices.data(), (int) row.choices.size()));
                // defaultValue holds the choice index as a float, so 1 becomes index 1, which is
                // "70s" for wobble_era.
                EXPECT_EQ (p->getIndex(), (int) row.defaultValue);
                break;
            }
            case Kind::toggle:
            {
                auto* p = dynamic_cast<juce::AudioParameterBool*> (ranged);
                ASSERT_NE (p, nullptr);
                // Toggle rows store 1 or 0, and any non-zero value means on.
                EXPECT_EQ (p->get(), row.defaultValue != 0);
                break;
            }
        }
    }
}

TEST (ParameterLayout, normalisedValuesMapToTheSnappedPlainValues)
{
    struct Case { const char* id; float normalised; float expected; };

    // Worked: wobble_rate at 0.25 maps to 0.25^2 × 9.9 + 0.1 = 0.71875, snapped to the 0.01 grid
    // as 0.72. focus_low at 0.5 maps to 0.5^(1/0.3) ≈ 0.0992 of 480 above 20, about 67.6, snapped
    // to 68. Choice cases expect the index, not the label: unison_voices at 0.65 is 2.6 of 0..4,
    // which rounds to 3.
    const Case cases[] {
        { "wobble_rate", 0.25f, 0.72f },   { "wobble_rate", 0.75f, 5.67f },
        { "focus_low", 0.5f, 68.0f },      { "focus_high", 0.5f, 2885.0f },
        { "width", 0.25f, 50.0f },         { "feedback", 1.0f, 80.0f },
        { "unison_voices", 0.6f, 2.0f },   { "unison_voices", 0.65f, 3.0f },
        { "unison_voices", 1.0f, 4.0f },   { "wobble_era", 0.5f, 1.0f },
        { "wobble_shape", 0.25f, 0.0f },   { "wobble_shape", 0.75f, 2.0f },
        { "mono_safe", 0.5f, 1.0f },       { "mono_safe", 0.49f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        // A fresh processor per case keeps one case's setting from carrying into the next.
        PendriftAudioProcessor processor;
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);

        parameter->setValueNotifyingHost (c.normalised);
        // The raw value holds the plain, snapped value, not the normalised one that was set.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, 1.0e-4f);
    }
}
