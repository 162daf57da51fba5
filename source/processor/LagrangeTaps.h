#pragma once

#include "processor/VectorMaths.h"

#if PENDRIFT_X86_64
 #include <immintrin.h>
#endif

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

   #if PENDRIFT_X86_64
    /** The same split for four delays at once, with the same arithmetic. */
    struct Four
    {
        __m128i newest;
        __m128 fraction, c1, c2, c3, c4;

        /** Each lane as interpolate() works it out; v1 holds the newest samples. */
        __m128 interpolate (__m128 v1, __m128 v2, __m128 v3, __m128 v4) const noexcept
        {
            const auto older = _mm_add_ps (_mm_add_ps (_mm_mul_ps (v2, c2), _mm_mul_ps (v3, c3)), _mm_mul_ps (v4, c4));
            return _mm_add_ps (_mm_mul_ps (v1, c1), _mm_mul_ps (fraction, older));
        }
    };

    /** For four delays, each at least 0 samples. */
    static Four atFour (__m128 delays) noexcept
    {
        const auto whole = _mm_cvttps_epi32 (delays);
        const auto shifted = _mm_cmpgt_epi32 (whole, _mm_setzero_si128());
        const auto fraction = _mm_add_ps (_mm_sub_ps (delays, _mm_cvtepi32_ps (whole)),
                                          _mm_and_ps (_mm_castsi128_ps (shifted), _mm_set1_ps (1.0f)));

        const auto d1 = _mm_sub_ps (fraction, _mm_set1_ps (1.0f));
        const auto d2 = _mm_sub_ps (fraction, _mm_set1_ps (2.0f));
        const auto d3 = _mm_sub_ps (fraction, _mm_set1_ps (3.0f));
        const auto minusD1 = _mm_sub_ps (_mm_setzero_ps(), d1);
        const auto six = _mm_set1_ps (6.0f);
        const auto half = _mm_set1_ps (0.5f);

        return { _mm_add_epi32 (whole, shifted), fraction,
                 _mm_div_ps (_mm_mul_ps (_mm_mul_ps (minusD1, d2), d3), six),
                 _mm_mul_ps (_mm_mul_ps (d2, d3), half),
                 _mm_mul_ps (_mm_mul_ps (minusD1, d3), half),
                 _mm_div_ps (_mm_mul_ps (d1, d2), six) };
    }

    /** The same split for eight delays at once, where AVX2 runs. FMA is left out, so that no
        product and sum is ever fused and the arithmetic stays that of one at a time. */
    struct Eight
    {
        __m256i newest;
        __m256 fraction, c1, c2, c3, c4;

        /** Each lane as interpolate() works it out; v1 holds the newest samples. */
        __attribute__ ((target ("avx2"))) __m256 interpolate (__m256 v1, __m256 v2, __m256 v3, __m256 v4) const noexcept
        {
            const auto older = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (v2, c2), _mm256_mul_ps (v3, c3)), _mm256_mul_ps (v4, c4));
            return _mm256_add_ps (_mm256_mul_ps (v1, c1), _mm256_mul_ps (fraction, older));
        }
    };

    /** For eight delays, each at least 0 samples. */
    __attribute__ ((target ("avx2"))) static Eight atEight (__m256 delays) noexcept
    {
        const auto whole = _mm256_cvttps_epi32 (delays);
        const auto shifted = _mm256_cmpgt_epi32 (whole, _mm256_setzero_si256());
        const auto fraction = _mm256_add_ps (_mm256_sub_ps (delays, _mm256_cvtepi32_ps (whole)),
                                             _mm256_and_ps (_mm256_castsi256_ps (shifted), _mm256_set1_ps (1.0f)));

        const auto d1 = _mm256_sub_ps (fraction, _mm256_set1_ps (1.0f));
        const auto d2 = _mm256_sub_ps (fraction, _mm256_set1_ps (2.0f));
        const auto d3 = _mm256_sub_ps (fraction, _mm256_set1_ps (3.0f));
        const auto minusD1 = _mm256_sub_ps (_mm256_setzero_ps(), d1);
        const auto six = _mm256_set1_ps (6.0f);
        const auto half = _mm256_set1_ps (0.5f);

        return { _mm256_add_epi32 (whole, shifted), fraction,
                 _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (minusD1, d2), d3), six),
                 _mm256_mul_ps (_mm256_mul_ps (d2, d3), half),
                 _mm256_mul_ps (_mm256_mul_ps (minusD1, d3), half),
                 _mm256_div_ps (_mm256_mul_ps (d1, d2), six) };
    }
   #endif

    /** Each weight, oldest sample first, is a product of three of (f - 0), (f - 1), (f - 2) and
        (f - 3) for the fraction f, and a constant. */
    static constexpr float weightOffsets[3][4] { { 0.0f, 0.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 2.0f, 2.0f }, { 2.0f, 3.0f, 3.0f, 3.0f } };
    static constexpr float weightScales[4] { 1.0f / 6.0f, -0.5f, 0.5f, -1.0f / 6.0f };

   #if PENDRIFT_X86_64
    /** The four weights for one split's fraction, oldest sample first, with the fraction folded
        in: the sum of weights times samples differs from interpolate() by rounding only. */
    static __m128 weightsOldestFirst (float fraction) noexcept
    {
        const auto f = _mm_set1_ps (fraction);
        const auto first = _mm_sub_ps (f, _mm_loadu_ps (weightOffsets[0]));
        const auto second = _mm_sub_ps (f, _mm_loadu_ps (weightOffsets[1]));
        const auto third = _mm_sub_ps (f, _mm_loadu_ps (weightOffsets[2]));
        return _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (first, second), third), _mm_loadu_ps (weightScales));
    }
   #endif

    /** v1 is the newest of the four samples, v4 the oldest. */
    float interpolate (float v1, float v2, float v3, float v4) const noexcept
    {
        return v1 * c1 + fraction * (v2 * c2 + v3 * c3 + v4 * c4);
    }
};
