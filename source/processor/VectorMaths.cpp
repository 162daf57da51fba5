/*
 * Computes sine and tanh over float arrays, choosing at start-up between AVX-512, AVX2 and plain
 * per-sample library calls. On x86-64, each vector sine kernel is run against std::sin during
 * static initialisation, and a path is enabled only if every probe compares equal. widestPath then
 * stores the broadest enabled path in VectorMaths::path, which sine and tanhOfScaled read on every
 * call. The vector kernels widen floats to double, evaluate their polynomials there and round once
 * back to float. Groups with large or non-finite arguments, and leftovers past the last full
 * vector, go to the library one value at a time.
 */
#include "processor/VectorMaths.h"

#include <cmath>
#include <cstdint>
#include <iterator>

#if PENDRIFT_X86_64
 #include <immintrin.h>

namespace
{
    // The reduction and polynomial constants of the C library's single-precision sine: 2/pi scaled by
    // 2^24, pi/2, and the even (cosine) and odd (sine) coefficients on [-pi/4, pi/4].
    constexpr double quadrantsPerRadian = 0x1.45f306dc9c883p+23;
    constexpr double halfPi = 0x1.921fb54442d18p+0;
    constexpr double cosine0 = 1.0;
    constexpr double cosine1 = -0x1.ffffffd0c621cp-2;
    constexpr double cosine2 = 0x1.55553e1068f19p-5;
    constexpr double cosine3 = -0x1.6c087e89a359dp-10;
    constexpr double cosine4 = 0x1.99343027bf8c3p-16;
    constexpr double sine1 = -0x1.555545995a603p-3;
    constexpr double sine2 = 0x1.1107605230bc4p-7;
    constexpr double sine3 = -0x1.994eb3774cf24p-13;

    // Top twelve bits of a float's magnitude: at or below these the routine returns the argument
    // itself, or uses the polynomial without reduction; above the last it leaves its fast path.
    constexpr int tinyTop = 0x397;
    constexpr int unreducedTop = 0x3f3;
    constexpr int reducedTop = 0x42e;

    // exp on [-40, 0] by reduction to [-ln2/2, ln2/2] and a Taylor polynomial of degree 8, whose
    // error there (below 3e-10) is far below a float's resolution.
    constexpr double log2OfE = 0x1.71547652b82fep+0;
    constexpr double ln2High = 0x1.62e42fee00000p-1;
    constexpr double ln2Low = 0x1.a39ef35793c76p-33;
    constexpr double tanhSaturation = 20.0;

    // Below this tanh (u) rounds to u itself in single precision, while 1 - exp (-2 |u|) loses the
    // digits of u to cancellation, entirely so below about 1e-16.
    constexpr double tanhIdentityBelow = 0x1.0p-12;

    // The Taylor coefficients of exp, highest degree first: 1/8!, 1/7!, ..., 1/1!, 1/0!.
    constexpr double expCoefficients[] { 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 };

    // Unreduced: x + x^3 s1 + x^5 (s2 + x^2 s3).
    __attribute__ ((target ("avx2,fma"))) __m256d unreducedSine (__m256d x) noexcept
    {
        const auto x2 = _mm256_mul_pd (x, x);
        const auto x3 = _mm256_mul_pd (x, x2);
        const auto x5 = _mm256_mul_pd (x2, x3);
        const auto tail = _mm256_fmadd_pd (x2, _mm256_set1_pd (sine3), _mm256_set1_pd (sine2));
        return _mm256_fmadd_pd (tail, x5, _mm256_fmadd_pd (x3, _mm256_set1_pd (sine1), x));
    }

    // Reduced by the nearest multiple n of pi/2, then the sine or cosine polynomial by n's parity,
    // negated in the lower half of the circle.
    __attribute__ ((target ("avx2,fma"))) __m256d reducedSine (__m256d x) noexcept
    {
        const auto scaled = _mm256_mul_pd (x, _mm256_set1_pd (quadrantsPerRadian));
        // Rounds x·2/π to the nearest integer. scaled carries 24 fraction bits, so adding 2^23
        // (half a unit) and arithmetic-shifting right by 24 floors the sum. For x = 1.0, scaled ≈
        // 10680707, adding 8388608 gives 19069315, and the shift gives n = 1.
        const auto n = _mm_srai_epi32 (_mm_add_epi32 (_mm256_cvttpd_epi32 (scaled), _mm_set1_epi32 (0x800000)), 24);
        // Forms r = x − n·π/2 with a single rounding, which leaves r near [−π/4, π/4]. For x =
        // 1.0, r ≈ −0.5708.
        const auto r = _mm256_fnmadd_pd (_mm256_cvtepi32_pd (n), _mm256_set1_pd (halfPi), x);
        const auto r2 = _mm256_mul_pd (r, r);

        const auto r3 = _mm256_mul_pd (r2, r);
        const auto r5 = _mm256_mul_pd (r2, r3);
        const auto sineTail = _mm256_fmadd_pd (r2, _mm256_set1_pd (sine3), _mm256_set1_pd (sine2));
        const auto sinePart = _mm256_fmadd_pd (sineTail, r5, _mm256_fmadd_pd (r3, _mm256_set1_pd (sine1), r));

        const auto r4 = _mm256_mul_pd (r2, r2);
        const auto r6 = _mm256_mul_pd (r2, r4);
        const auto cosineHead = _mm256_fmadd_pd (r4, _mm256_set1_pd (cosine2), _mm256_fmadd_pd (r2, _mm256_set1_pd (cosine1), _mm256_set1_pd (cosine0)));
        const auto cosineTail = _mm256_fmadd_pd (r2, _mm256_set1_pd (cosine4), _mm256_set1_pd (cosine3));
        const auto cosinePart = _mm256_fmadd_pd (cosineTail, r6, cosineHead);

        const auto n64 = _mm256_cvtepi32_epi64 (n);
        // Odd quadrants take the cosine polynomial, since sin x = ±cos r there. For x = 1.0, n = 1
        // is odd, and cos(−0.5708) ≈ 0.8415 = sin 1.
        const auto isOdd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (n64, _mm256_set1_epi64x (1)), _mm256_set1_epi64x (1)));
        // Bit 1 of n, shifted to bit 63, becomes each double's sign bit. With two's complement
        // this flips the result for n = 2, 3, −1 and −2 through the XOR below.
        const auto negate = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_and_si256 (n64, _mm256_set1_epi64x (2)), 62));
        // blendv_pd reads bit 63 of each lane, so lanes with an all-ones isOdd take cosinePart.
        return _mm256_xor_pd (_mm256_blendv_pd (sinePart, cosinePart, isOdd), negate);
    }

    // Works on four floats per step in double precision. A group either goes through the vector
    // path as a whole or entirely through std::sin.
    __attribute__ ((target ("avx2,fma"))) void sineAvx2 (const float* arguments, float* results, int numValues) noexcept
    {

        auto i = 0;

        for (; i + 4 <= numValues; i += 4)
        {
            const auto y = _mm_loadu_ps (arguments + i);
            // The mask drops the sign bit that the shift brought down, so every test below acts on
            // magnitude alone.
            const auto top = _mm_and_si128 (_mm_srli_epi32 (_mm_castps_si128 (y), 20), _mm_set1_epi32 (0x7ff));

            // A single lane beyond reducedTop sends the whole group to std::sin. Infinities and
            // NaNs have all exponent bits set, so they always land here.
            if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (top, _mm_set1_epi32 (reducedTop)))) != 0)
            {
                for (auto lane = i; lane < i + 4; ++lane)
                    results[lane] = std::sin (arguments[lane]);

                continue;
            }

            // Widening to double is exact; the only rounding back to float is the conversion just
            // before the store.
            const auto x = _mm256_cvtps_pd (y);
            // Comparing limit + 1 > top tests top ≤ unreducedTop. Signed compares give the right
            // answer because top stays within 0 to 0x7ff.
            const auto isUnreduced = _mm_cmpgt_epi32 (_mm_set1_epi32 (unreducedTop + 1), top);
            const auto unreducedLanes = _mm_movemask_ps (_mm_castsi128_ps (isUnreduced));

            // Only the paths some lane needs are worked out.
            __m256d exact;

            // The movemask has one bit per lane: 0 means every lane needs reduction and 0xf means
            // none does. The mixed case computes both and blends on the 32-bit mask sign-extended
            // to 64 bits, because blendv_pd tests bit 63.
            if (unreducedLanes == 0)
                exact = reducedSine (x);
            else if (unreducedLanes == 0xf)
                exact = unreducedSine (x);
            else
                exact = _mm256_blendv_pd (reducedSine (x), unreducedSine (x), _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (isUnreduced)));

            // Lanes at or below tinyTop store the float exactly as read, discarding the polynomial
            // result.
            const auto isTiny = _mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_set1_epi32 (tinyTop + 1), top));
            const auto result = _mm256_cvtpd_ps (exact);
            _mm_storeu_ps (results + i, _mm_blendv_ps (result, y, isTiny));
        }

        // The last numValues % 4 values, or all of them when fewer than four, go to std::sin one
        // by one.
        for (; i < numValues; ++i)
            results[i] = std::sin (arguments[i]);
    }

    // The same steps eight at a time. Below pi/4 the reduction finds no quadrant and leaves the
    // argument as it is, so one path serves every lane; each lane takes the sine or the cosine
    // polynomial by its quadrant with the very operations of that polynomial, the two written as one.
    __attribute__ ((target ("avx512f,avx512dq,avx2,fma"))) void sineAvx512 (const float* arguments, float* results, int numValues) noexcept
    {
        auto i = 0;

        for (; i + 8 <= numValues; i += 8)
        {
            const auto y = _mm256_loadu_ps (arguments + i);
            const auto top = _mm256_and_si256 (_mm256_srli_epi32 (_mm256_castps_si256 (y), 20), _mm256_set1_epi32 (0x7ff));

            // Same whole-group fallback as the four-lane kernel, here covering eight lanes.
            if (_mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpgt_epi32 (top, _mm256_set1_epi32 (reducedTop)))) != 0)
            {
                for (auto lane = i; lane < i + 8; ++lane)
                    results[lane] = std::sin (arguments[lane]);

                continue;
            }

            const auto x = _mm512_cvtps_pd (y);
            const auto scaled = _mm512_mul_pd (x, _mm512_set1_pd (quadrantsPerRadian));
            const auto n = _mm256_srai_epi32 (_mm256_add_epi32 (_mm512_cvttpd_epi32 (scaled), _mm256_set1_epi32 (0x800000)), 24);
            const auto r = _mm512_fnmadd_pd (_mm512_cvtepi32_pd (n), _mm512_set1_pd (halfPi), x);
            const auto r2 = _mm512_mul_pd (r, r);

            const auto n64 = _mm512_cvtepi32_epi64 (n);
            // Sets a mask bit wherever n & 1 is nonzero; those lanes take the cosine coefficients
            // in every blend below.
            const auto isOdd = _mm512_test_epi64_mask (n64, _mm512_set1_epi64 (1));

            // Sine: r + r^3 s1 + r^5 (s2 + r^2 s3). Cosine: c0 + r^2 c1 + r^4 c2 + r^6 (c3 + r^2 c4).
            const auto lowPower = _mm512_mul_pd (_mm512_mask_blend_pd (isOdd, r, r2), r2);
            const auto highPower = _mm512_mul_pd (r2, lowPower);
            const auto tail = _mm512_fmadd_pd (r2, _mm512_mask_blend_pd (isOdd, _mm512_set1_pd (sine3), _mm512_set1_pd (cosine4)),
                                               _mm512_mask_blend_pd (isOdd, _mm512_set1_pd (sine2), _mm512_set1_pd (cosine3)));
            const auto start = _mm512_mask_blend_pd (isOdd, r, _mm512_fmadd_pd (r2, _mm512_set1_pd (cosine1), _mm512_set1_pd (cosine0)));
            const auto head = _mm512_fmadd_pd (lowPower, _mm512_mask_blend_pd (isOdd, _mm512_set1_pd (sine1), _mm512_set1_pd (cosine2)), start);
            const auto value = _mm512_fmadd_pd (tail, highPower, head);

            const auto negate = _mm512_castsi512_pd (_mm512_slli_epi64 (_mm512_and_si512 (n64, _mm512_set1_epi64 (2)), 62));
            const auto result = _mm512_cvtpd_ps (_mm512_xor_pd (value, negate));

            const auto isTiny = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (tinyTop + 1), top));
            _mm256_storeu_ps (results + i, _mm256_blendv_ps (result, y, isTiny));
        }

        // Up to seven values remain here: sineAvx2 takes one group of four and sends the rest to
        // std::sin.
        sineAvx2 (arguments + i, results + i, numValues - i);
    }

    // Computes tanh u = sign(u)·(1 − e)/(1 + e) with e = exp(−2|u|), four lanes at a time in
    // double.
    __attribute__ ((target ("avx2,fma"))) void tanhAvx2 (float* samples, int numValues, float scale) noexcept
    {
        const auto signBit = _mm256_set1_pd (-0.0);

        auto i = 0;

        for (; i + 4 <= numValues; i += 4)
        {
            const auto u = _mm256_cvtps_pd (_mm_mul_ps (_mm_loadu_ps (samples + i), _mm_set1_ps (scale)));
            // Clamping |u| at 20 keeps y within [−40, 0] for the exp below. tanh 20 already rounds
            // to 1 in single precision, so larger inputs lose nothing.
            const auto magnitude = _mm256_min_pd (_mm256_andnot_pd (signBit, u), _mm256_set1_pd (tanhSaturation));

            // e = exp (-2 |u|)
            const auto y = _mm256_mul_pd (magnitude, _mm256_set1_pd (-2.0));
            // n = round(y·log2 e), so exp y = 2^n·exp r. For u = 0.5, y = −1 and n = −1.
            const auto n = _mm256_round_pd (_mm256_mul_pd (y, _mm256_set1_pd (log2OfE)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            // Subtracting n·ln2 as a high part and then a low part keeps r accurate to the last
            // bits. For y = −1, r ≈ −1 + 0.6931 = −0.3069.
            const auto r = _mm256_fnmadd_pd (n, _mm256_set1_pd (ln2Low), _mm256_fnmadd_pd (n, _mm256_set1_pd (ln2High), y));

            auto p = _mm256_set1_pd (expCoefficients[0]);

            // Horner steps over the remaining eight coefficients give p ≈ exp r. For r = −0.3069,
            // p ≈ 0.7358.
            for (size_t degree = 1; degree < std::size (expCoefficients); ++degree)
                p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (expCoefficients[degree]));

            // (n + 1023) << 52 is the bit pattern of the double 2^n. With n between −58 and 0 the
            // biased exponent stays positive, so 2^n is a normal number. For n = −1 it is 0.5,
            // giving e ≈ 0.3679.
            const auto exponent = _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (_mm_add_epi32 (_mm256_cvtpd_epi32 (n), _mm_set1_epi32 (1023))), 52);
            const auto e = _mm256_mul_pd (p, _mm256_castsi256_pd (exponent));

            // Gives t = tanh|u|, which is never negative. For u = 0.5: (1 − 0.3679)/(1 + 0.3679) ≈
            // 0.4621.
            const auto t = _mm256_div_pd (_mm256_sub_pd (_mm256_set1_pd (1.0), e), _mm256_add_pd (_mm256_set1_pd (1.0), e));
            const auto isTiny = _mm256_cmp_pd (magnitude, _mm256_set1_pd (tanhIdentityBelow), _CMP_LT_OQ);
            // ORing u's sign bit onto t restores tanh's odd symmetry. Lanes with |u| below the
            // identity limit store u itself.
            _mm_storeu_ps (samples + i, _mm256_cvtpd_ps (_mm256_blendv_pd (_mm256_or_pd (t, _mm256_and_pd (signBit, u)), u, isTiny)));
        }

        // Leftover values use std::tanh on the same single-precision product.
        for (; i < numValues; ++i)
            samples[i] = std::tanh (samples[i] * scale);
    }

    // The same steps eight at a time.
    __attribute__ ((target ("avx512f,avx512dq,avx2,fma"))) void tanhAvx512 (float* samples, int numValues, float scale) noexcept
    {
        const auto signBit = _mm512_set1_pd (-0.0);

        auto i = 0;

        for (; i + 8 <= numValues; i += 8)
        {
            const auto u = _mm512_cvtps_pd (_mm256_mul_ps (_mm256_loadu_ps (samples + i), _mm256_set1_ps (scale)));
            const auto magnitude = _mm512_min_pd (_mm512_andnot_pd (signBit, u), _mm512_set1_pd (tanhSaturation));

            const auto y = _mm512_mul_pd (magnitude, _mm512_set1_pd (-2.0));
            const auto n = _mm512_roundscale_pd (_mm512_mul_pd (y, _mm512_set1_pd (log2OfE)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            const auto r = _mm512_fnmadd_pd (n, _mm512_set1_pd (ln2Low), _mm512_fnmadd_pd (n, _mm512_set1_pd (ln2High), y));

            auto p = _mm512_set1_pd (expCoefficients[0]);

            for (size_t degree = 1; degree < std::size (expCoefficients); ++degree)
                p = _mm512_fmadd_pd (p, r, _mm512_set1_pd (expCoefficients[degree]));

            const auto exponent = _mm512_slli_epi64 (_mm512_cvtepi32_epi64 (_mm256_add_epi32 (_mm512_cvtpd_epi32 (n), _mm256_set1_epi32 (1023))), 52);
            const auto e = _mm512_mul_pd (p, _mm512_castsi512_pd (exponent));

            const auto t = _mm512_div_pd (_mm512_sub_pd (_mm512_set1_pd (1.0), e), _mm512_add_pd (_mm512_set1_pd (1.0), e));
            const auto isTiny = _mm512_cmp_pd_mask (magnitude, _mm512_set1_pd (tanhIdentityBelow), _CMP_LT_OQ);
            _mm256_storeu_ps (samples + i, _mm512_cvtpd_ps (_mm512_mask_blend_pd (isTiny, _mm512_or_pd (t, _mm512_and_pd (signBit, u)), u)));
        }

        // The remainder of fewer than eight goes through the four-lane kernel and its scalar tail.
        tanhAvx2 (samples + i, numValues - i, scale);
    }

    using SineFunction = void (*) (const float*, float*, int) noexcept;

    // Runs a kernel over fixed arguments and accepts it only if every result compares equal to
    // std::sin. One mismatch disables that path.
    bool sineMatchesLibrary (SineFunction sine) noexcept
    {
        // Arguments across the whole circle and both signs, the edges of each path among them.
        constexpr int numProbes = 4096;
        float arguments[numProbes], results[numProbes];

        // Arguments step by 0.0031 from about −6.35 to 6.35, and every third one is offset by a
        // further 0.7853982.
        for (auto i = 0; i < numProbes; ++i)
            arguments[i] = (float) (i - numProbes / 2) * 0.0031f + (i % 3 == 0 ? 0.7853982f : 0.0f);

        sine (arguments, results, numProbes);

        for (auto i = 0; i < numProbes; ++i)
            if (results[i] != std::sin (arguments[i]))
                return false;

        return true;
    }

    bool hasAvx2() noexcept
    {
        // __builtin_cpu_init has to run before __builtin_cpu_supports when, as here, the call
        // happens during static initialisation.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }

    bool hasAvx512() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq");
    }

    // Probed once, before any audio runs.
    const bool avx2Runs = hasAvx2() && sineMatchesLibrary (sineAvx2);
    // AVX-512 is tried only after AVX2 has passed. sineAvx512 hands its remainder to sineAvx2, and
    // both AVX-512 kernels are compiled for AVX2 and FMA as well.
    const bool avx512Runs = avx2Runs && hasAvx512() && sineMatchesLibrary (sineAvx512);
}
#endif

bool VectorMaths::runsOn (Path candidate) noexcept
{
   #if PENDRIFT_X86_64
    // The switch names every enumerator; the return after it only catches out-of-range values cast
    // into Path.
    switch (candidate)
    {
        case Path::avx512: return avx512Runs;
        case Path::avx2:   return avx2Runs;
        case Path::plain:  return true;
    }

    return false;
   #else
    // Without the x86-64 kernels, only the plain path runs.
    return candidate == Path::plain;
   #endif
}

namespace
{
    VectorMaths::Path widestPath() noexcept
    {
        // Candidates are checked widest first, so the first enabled one wins.
        for (const auto candidate : { VectorMaths::Path::avx512, VectorMaths::Path::avx2 })
            if (VectorMaths::runsOn (candidate))
                return candidate;

        return VectorMaths::Path::plain;
    }
}

// Within one translation unit, dynamic initialisation follows definition order, so avx2Runs and
// avx512Runs are set before widestPath reads them. Until this line runs, path is zero-initialised,
// which is Path::plain.
VectorMaths::Path VectorMaths::path = widestPath();

void VectorMaths::sine (const float* arguments, float* results, int numValues) noexcept
{
   #if PENDRIFT_X86_64
    // Any non-plain path takes the AVX2 kernel unless it is exactly avx512. Both kernels handle a
    // numValues of zero or less by running none of their loops.
    if (path != Path::plain)
    {
        (path == Path::avx512 ? sineAvx512 : sineAvx2) (arguments, results, numValues);
        return;
    }
   #endif

    // This loop is also the only route on builds without PENDRIFT_X86_64.
    for (auto i = 0; i < numValues; ++i)
        results[i] = std::sin (arguments[i]);
}

void VectorMaths::tanhOfScaled (float* samples, int numValues, float scale) noexcept
{
   #if PENDRIFT_X86_64
    if (path != Path::plain)
    {
        (path == Path::avx512 ? tanhAvx512 : tanhAvx2) (samples, numValues, scale);
        return;
    }
   #endif

    for (auto i = 0; i < numValues; ++i)
        samples[i] = std::tanh (samples[i] * scale);
}
