#pragma once

/** Where a third-order Lagrange read at a fractional delay falls and how it weighs its four
    samples, split as JUCE's delay line splits it: from a delay of one sample on, the newest of the
    four samples is one sample younger than the delay's whole part and the fraction lies in [1, 2). */
struct LagrangeTaps
{
    /** Age of the newest of the four samples, counted as JUCE's line counts it. */
    int newest;
    float fraction;
    float c1, c2, c3, c4;

    /** For a delay of at least 0 samples. */
    static LagrangeTaps at (float delay) noexcept
    {
        auto whole = (int) delay;
        auto fraction = delay - (float) whole;

        if (whole >= 1)
        {
            fraction += 1.0f;
            --whole;
        }

        const auto d1 = fraction - 1.0f;
        const auto d2 = fraction - 2.0f;
        const auto d3 = fraction - 3.0f;

        return { whole, fraction, -d1 * d2 * d3 / 6.0f, d2 * d3 * 0.5f, -d1 * d3 * 0.5f, d1 * d2 / 6.0f };
    }

    /** v1 is the newest of the four samples, v4 the oldest. */
    float interpolate (float v1, float v2, float v3, float v4) const noexcept
    {
        return v1 * c1 + fraction * (v2 * c2 + v3 * c3 + v4 * c4);
    }
};
