#pragma once

#include <juce_core/juce_core.h>

/** A filter corner that follows its setting along a glide in the log domain, one step of a fixed
    ratio at a time, and lands exactly on the setting. A biquad whose coefficients jump while it runs
    takes a jolt of energy from its state, and a jump every few samples pumps the jolts up without
    bound; steps a fraction of an octave apart leave it close to the filter it was. */
class CornerGlide
{
public:
    /** The ratio of one step, above 1: the glide moves by at most this factor, up or down. */
    void setStepRatio (float ratio) noexcept
    {
        up = ratio;
        down = 1.0f / ratio;
    }

    /** Stands at this corner at once, with no glide. */
    void jumpTo (float corner) noexcept { current = corner; }

    bool isAt (float target) const noexcept { return current == target; }

    float getCurrent() const noexcept { return current; }

    /** One step towards the target, never past it. */
    float stepTowards (float target) noexcept
    {
        if (target > current)
            current = juce::jmin (target, current * up);
        else if (target < current)
            current = juce::jmax (target, current * down);

        return current;
    }

private:
    float current = 0.0f, up = 1.0f, down = 1.0f;
};
