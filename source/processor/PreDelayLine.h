#pragma once

#include "processor/DelayHistory.h"
#include "processor/LagrangeTaps.h"

/** A delay with feedback that reads before it writes, as JUCE's delay line does when popped before
    it is pushed: a line for delays up to a maximum holds that maximum plus two samples, and its
    reads at the shortest delays reach the oldest of them. */
class PreDelayLine
{
public:
    /** Allocates: call outside the audio thread. */
    void prepare (int maximumDelayInSamples);
    void release();
    void reset() noexcept { history.reset(); }

    int getMaximumDelayInSamples() const noexcept { return maximumDelay; }

    /** The line's own length: a read at no delay returns what was written this many samples ago. */
    int getLength() const noexcept { return length; }

    const DelayHistory& getHistory() const noexcept { return history; }

    /** The delayed sample; `input` plus `feedback` times it goes into the line. */
    float process (float input, const LagrangeTaps& taps, float feedback) noexcept
    {
        // JUCE's line counts ages from 0, and age 0 before a write is the oldest sample it holds.
        const auto sampleAt = [this] (int age) { return history.sampleBefore (age == 0 ? length : age); };

        const auto delayed = taps.interpolate (sampleAt (taps.newest), sampleAt (taps.newest + 1),
                                               sampleAt (taps.newest + 2), sampleAt (taps.newest + 3));
        history.push (input + feedback * delayed);
        return delayed;
    }

    /** Each sample of a run through process() at the same taps and feedback, with the same
        results; the reads go four samples at a time when the delay is longer than the run. */
    void processRun (float* samples, int numSamples, const LagrangeTaps& taps, float feedback) noexcept;

    /** Writes a run of any length into the line as process() with no feedback would, without
        reading it: what a line left out of the chain takes, so that it stays current. */
    void feed (const float* samples, int numSamples) noexcept;

private:
    DelayHistory history;
    int maximumDelay = 0;
    int length = 0;
};
