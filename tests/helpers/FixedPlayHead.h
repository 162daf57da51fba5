#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace pendrift::test
{
    /** A play head that reports a position, with or without a tempo; a test may change the tempo
        between blocks. */
    struct FixedPlayHead : juce::AudioPlayHead
    {
        explicit FixedPlayHead (std::optional<double> tempo) : bpm (tempo) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;

            if (bpm)
                position.setBpm (*bpm);

            return position;
        }

        std::optional<double> bpm;
    };
}
