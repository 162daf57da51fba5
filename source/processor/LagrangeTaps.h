#pragma once

#include <immintrin.h>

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

    /** The same split for four delays at once, each at least 0 samples: the age of each newest
        sample, and for each delay its four weights, oldest sample first, with the fraction folded
        in. The sum of the weights times the samples differs from interpolate() by rounding only. */
    static void atFour (__m128 delays, __m128i& newest, __m128 (&weights)[4]) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        auto whole = _mm_cvttps_epi32 (delays);
        auto fraction = _mm_sub_ps (delays, _mm_cvtepi32_ps (whole));
        const auto shifted = _mm_cmpgt_epi32 (whole, _mm_setzero_si128());
        fraction = _mm_add_ps (fraction, _mm_and_ps (_mm_castsi128_ps (shifted), one));
        newest = _mm_add_epi32 (whole, shifted);

        const auto d1 = _mm_sub_ps (fraction, one);
        const auto d2 = _mm_sub_ps (fraction, _mm_set1_ps (2.0f));
        const auto d3 = _mm_sub_ps (fraction, _mm_set1_ps (3.0f));
        const auto sixth = _mm_set1_ps (1.0f / 6.0f);
        const auto half = _mm_set1_ps (0.5f);

        weights[3] = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (_mm_setzero_ps(), d1), d2), d3), sixth);
        weights[2] = _mm_mul_ps (fraction, _mm_mul_ps (_mm_mul_ps (d2, d3), half));
        weights[1] = _mm_mul_ps (fraction, _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (_mm_setzero_ps(), d1), d3), half));
        weights[0] = _mm_mul_ps (fraction, _mm_mul_ps (_mm_mul_ps (d1, d2), sixth));
        _MM_TRANSPOSE4_PS (weights[0], weights[1], weights[2], weights[3]);
    }

    /** v1 is the newest of the four samples, v4 the oldest. */
    float interpolate (float v1, float v2, float v3, float v4) const noexcept
    {
        return v1 * c1 + fraction * (v2 * c2 + v3 * c3 + v4 * c4);
    }
};
