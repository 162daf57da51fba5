#pragma once

/** 1 where the x86-64 vector code compiles: four lanes of SSE2 in the plain path, AVX2 and AVX-512
    chosen at run time. Every other machine takes the plain path, one sample at a time. */
#if defined (__x86_64__)
 #define PENDRIFT_X86_64 1
#else
 #define PENDRIFT_X86_64 0
#endif

/** Sine and tanh over arrays, vectorised where the processor allows it, and the choice of the
    chain's vector path.

    sine gives the very results of std::sin for single-precision arguments: the delay lines turn the
    sine into a delay, and one rounding step of that delay moves the output by far more than the
    chain may drift, so an approximation will not do. The vector paths (AVX2 and FMA, and AVX-512
    where present) take the steps of the C library's own routine as it runs on machines with FMA,
    and each is used only when it agrees with std::sin on a set of probe arguments; elsewhere every
    sample calls std::sin.

    tanhOfScaled works in double precision on the vector paths, within a unit in the last place of
    the exact value at every argument; the plain path calls std::tanh, within two.

    The vector paths exist on x86-64 only; every other machine takes the plain path. */
class VectorMaths
{
public:
    /** The instruction sets the chain can run on, narrowest first. */
    enum class Path
    {
        plain,
        avx2,
        avx512
    };

    /** results[i] = std::sin (arguments[i]). The two arrays may be the same. */
    static void sine (const float* arguments, float* results, int numValues) noexcept;

    /** samples[i] = std::tanh (samples[i] * scale), the product formed in single precision. */
    static void tanhOfScaled (float* samples, int numValues, float scale) noexcept;

    /** The path in use: the widest that runs on this machine. */
    static Path getPath() noexcept { return path; }

    /** True when the path in use is one of the vector paths. */
    static bool isVectorised() noexcept { return path != Path::plain; }

    /** True when this machine has the instructions of the path and its sine agrees with the
        library's. */
    static bool runsOn (Path candidate) noexcept;

private:
    static Path path;

    friend struct VectorMathsProbe;
};
