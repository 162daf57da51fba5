#include "processor/PreDelayLine.h"

#include <algorithm>

void PreDelayLine::prepare (int maximumDelayInSamples)
{
    maximumDelay = maximumDelayInSamples;
    length = maximumDelayInSamples + 2;
    history.prepare (length);
}

void PreDelayLine::release()
{
    history.release();
    maximumDelay = 0;
    length = 0;
}

void PreDelayLine::feed (const float* samples, int numSamples) noexcept
{
    // The ring takes at most its own length at a time; a line without storage takes nothing.
    const auto capacity = history.getCapacity();

    for (auto done = 0; done < numSamples && capacity > 0;)
    {
        const auto stretch = std::min (numSamples - done, capacity);
        history.write (samples + done, stretch);
        done += stretch;
    }
}

void PreDelayLine::processRun (float* samples, int numSamples, const LagrangeTaps& taps, float feedback) noexcept
{
   #if PENDRIFT_X86_64
    // While every read of a stretch lies before its first write, the stretch can be read first
    // and written after.
    const auto stretch = std::min (taps.newest, 64);

    if (stretch < 4)
    {
        for (auto k = 0; k < numSamples; ++k)
            samples[k] = process (samples[k], taps, feedback);

        return;
    }

    const auto gain = _mm_set1_ps (feedback);
    const auto c1 = _mm_set1_ps (taps.c1), c2 = _mm_set1_ps (taps.c2), c3 = _mm_set1_ps (taps.c3), c4 = _mm_set1_ps (taps.c4);
    const auto fraction = _mm_set1_ps (taps.fraction);
    const auto lastStart = history.getCapacity() - 4;

    for (auto done = 0; done < numSamples;)
    {
        const auto length = std::min (stretch, numSamples - done);
        auto* run = samples + done;

        // Sample k reads the four samples just before `first + k`: newest first, those at ages
        // newest, newest + 1, newest + 2 and newest + 3 before its own write.
        const auto first = history.getWritePosition() - taps.newest + 1;
        alignas (16) float delayed[64];
        auto k = 0;

        for (; k + 4 <= length; k += 4)
        {
            const auto* four = history.fourBefore (first + k);

            // Seven samples from here stay inside the ring and its mirrored start only when the
            // first of them lies at least four before the end.
            if (four > history.fourBefore (lastStart + 4))
                break;

            const auto older = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_loadu_ps (four + 2), c2), _mm_mul_ps (_mm_loadu_ps (four + 1), c3)),
                                           _mm_mul_ps (_mm_loadu_ps (four), c4));
            _mm_store_ps (delayed + k, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (four + 3), c1), _mm_mul_ps (fraction, older)));
        }

        for (; k < length; ++k)
        {
            const auto* four = history.fourBefore (first + k);
            delayed[k] = taps.interpolate (four[3], four[2], four[1], four[0]);
        }

        for (k = 0; k + 4 <= length; k += 4)
            _mm_storeu_ps (run + k, _mm_add_ps (_mm_loadu_ps (run + k), _mm_mul_ps (gain, _mm_load_ps (delayed + k))));

        for (; k < length; ++k)
            run[k] = run[k] + feedback * delayed[k];

        history.write (run, length);
        std::copy (delayed, delayed + length, run);
        done += length;
    }
   #else
    for (auto k = 0; k < numSamples; ++k)
        samples[k] = process (samples[k], taps, feedback);
   #endif
}
