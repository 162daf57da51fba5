/*
 * Checks that the processor's reported tail length follows its delay, feedback, wobble and unison
 * settings, and that this holds both after each processed block and straight after prepareToPlay.
 * It also checks that the reported length matches where an impulse's repeats actually fall below
 * -60 dB. Settings reach the processor through the PreparedProcessor fixture's set. Each
 * expectation is read only after a block or a preparation has run with the new settings.
 */
#include "helpers/PreparedProcessor.h"

#include <gtest/gtest.h>

using pendrift::test::PreparedProcessor;

namespace
{
    // One set of tail-relevant parameter values, in the order apply writes them.
    struct TailSettings
    {
        float delay, feedback, depth, era, detune;
    };

    // Writes every field through the fixture; mix is not touched here and is set separately where
    // a test needs it.
    void apply (PreparedProcessor& fixture, const TailSettings& settings)
    {
        fixture.set (ParamIDs::delay, settings.delay);
        fixture.set (ParamIDs::feedback, settings.feedback);
        fixture.set (ParamIDs::wobbleDepth, settings.depth);
        fixture.set (ParamIDs::wobbleEra, settings.era);
        fixture.set (ParamIDs::unisonDetune, settings.detune);
    }
}

// Expected tails are one 2400-sample engine delay plus one delay period for every repeat at or
// above -60 dB. At 80% feedback, 0.8^30 is about 0.00124 and 0.8^31 about 0.00099, giving 31
// periods. At 50% feedback and 20 ms, 0.5^9 is about 0.00195 and 0.5^10 about 0.00098, giving 10
// periods of 960 samples.
TEST (TailLength, followsTheSettingsOfTheLatestBlockOrPreparation)
{
    // A setting and the tail, in seconds, it should produce.
    struct Case
    {
        TailSettings settings;
        double seconds;
    };

    // At 48 kHz the engines sit at 2400 samples and the pre-delay line holds 2400 samples.
    const Case cases[] {
        { { 0.0f, 0.0f, 25.0f, 1.0f, 15.0f }, (2400.0 + 1.2 * 43.2) / 48000.0 },             // defaults: the widest unison voice
        { { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f }, 0.05 },                                          // plain 50 ms delay
        { { 0.0f, 0.0f, 100.0f, 0.0f, 0.0f }, 2400.0 * std::pow (2.0, 0.1) / 48000.0 },      // deepest wobble
        { { 0.0f, 0.0f, 0.0f, 1.0f, 50.0f }, (2400.0 + 1.2 * 144.0) / 48000.0 },             // widest detune
        { { 0.05f, 0.0f, 0.0f, 1.0f, 0.0f }, 0.05 },                                         // pre-delay below its gate
        { { 10.0f, 0.0f, 0.0f, 1.0f, 0.0f }, 0.06 },                                         // one pass, no repeats
        { { 50.0f, 80.0f, 0.0f, 1.0f, 0.0f }, (31 * 2400.0 + 2400.0) / 48000.0 },            // 0.8^30 is the last above -60 dB
        { { 0.0f, 80.0f, 0.0f, 1.0f, 0.0f }, (31 * 2402.0 + 2400.0) / 48000.0 },             // repeats at the line length
        { { 20.0f, 50.0f, 0.0f, 1.0f, 0.0f }, (10 * 960.0 + 2400.0) / 48000.0 },
        { { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f }, 0.05 },                                          // and back
    };

    // A processor that was never prepared or run must already report the tail of the default
    // parameters, which is the first case.
    PendriftAudioProcessor unprepared;
    EXPECT_NEAR (unprepared.getTailLengthSeconds(), cases[0].seconds, 1e-6) << "the defaults, before any block";

    PreparedProcessor fixture;
    juce::AudioBuffer<float> block (2, 64);

    // All cases run on one fixture in order, so each expectation also checks that the previous
    // case's tail does not linger; the last case returns to a plain 50 ms.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + juce::String (c.settings.delay) + " feedback " + juce::String (c.settings.feedback)
                      + " depth " + juce::String (c.settings.depth) + " detune " + juce::String (c.settings.detune));
        apply (fixture, c.settings);
        // Silent input each time, so every case sees the same audio.
        block.clear();
        fixture.process (block);
        EXPECT_NEAR (fixture.processor.getTailLengthSeconds(), c.seconds, 1e-6);
    }

    // Hosts also ask right after activation, before any block: a restored project's settings count.
    const auto& longest = cases[6];
    // The settings are changed without processing a block, so prepareToPlay alone must make the
    // tail reflect them.
    apply (fixture, longest.settings);
    fixture.processor.prepareToPlay (fixture.sampleRate, fixture.maxBlockSize);
    EXPECT_NEAR (fixture.processor.getTailLengthSeconds(), longest.seconds, 1e-6);
}

TEST (TailLength, coversTheRepeatsDownToSixtyDecibelsAndNoFurther)
{
    // Two settings: the longest case above, and one that mixes a short delay with wobble and
    // detune.
    const TailSettings settings[] { { 50.0f, 80.0f, 0.0f, 1.0f, 0.0f }, { 7.5f, 60.0f, 40.0f, 1.0f, 30.0f } };

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("delay " + juce::String (s.delay) + " feedback " + juce::String (s.feedback));
        PreparedProcessor fixture;
        apply (fixture, s);
        fixture.set (ParamIDs::mix, 100.0f);
        fixture.settle();

        const auto tail = fixture.processor.getTailLengthSeconds();
        // Rendered 200 ms past the reported tail, so any sound that outlasts it has room to show
        // up.
        const auto length = (int) ((tail + 0.2) * fixture.sampleRate);

        // Quiet enough for the unison's soft clip to stay linear.
        juce::AudioBuffer<float> impulse (2, length);
        impulse.clear();
        impulse.setSample (0, 0, 0.1f);
        impulse.setSample (1, 0, 0.1f);
        const auto output = fixture.run (impulse, fixture.maxBlockSize).output;

        const auto* samples = output.getReadPointer (0);
        // Peak of the whole output; -60 dB below it is the 0.001 factor used in the scan.
        const auto peak = output.getMagnitude (0, 0, length);
        auto lastAudible = 0;

        // Scans every sample and keeps the last index louder than the threshold.
        for (auto k = 0; k < length; ++k)
            if (std::abs (samples[k]) > 0.001f * peak)
                lastAudible = k;

        // One delay period in samples: at 48 kHz, 50 ms is 2400 and 7.5 ms is 360.
        const auto period = s.delay / 1000.0 * fixture.sampleRate;
        // Nothing may stay audible more than 1 ms beyond the reported tail.
        EXPECT_LE (lastAudible, tail * fixture.sampleRate + 0.001 * fixture.sampleRate) << "audible past the tail";
        // The tail must not be too long either: the last audible sample lies within one period of
        // its end.
        EXPECT_GT (lastAudible, tail * fixture.sampleRate - period) << "a repeat's worth shorter than the tail";
    }
}
