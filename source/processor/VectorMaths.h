#pragma once

/** Sine and tanh over arrays, vectorised where the processor allows it.

    sine gives the very results of std::sin for single-precision arguments: the delay lines turn the
    sine into a delay, and one rounding step of that delay moves the output by far more than the
    chain may drift, so an approximation will not do. The vector paths (AVX2 and FMA, and AVX-512
    where present) take the steps of the C library's own routine as it runs on machines with FMA,
    and each is used only when it agrees with std::sin on a set of probe arguments; elsewhere every
    sample calls std::sin.

    tanhOfScaled works in double precision and stays within about one unit in the last place of
    std::tanh. */
class VectorMaths
{
public:
    /** results[i] = std::sin (arguments[i]). The two arrays may be the same. */
    static void sine (const float* arguments, float* results, int numValues) noexcept;

    /** samples[i] = std::tanh (samples[i] * scale), the product formed in single precision. */
    static void tanhOfScaled (float* samples, int numValues, float scale) noexcept;

    /** True when the vector paths run on this machine. */
    static bool isVectorised() noexcept;
};
