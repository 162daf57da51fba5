#pragma once

#include "processor/VectorMaths.h"

#include <vector>

#if PENDRIFT_X86_64
 #include <immintrin.h>
#endif

/** The recent past of one signal in a power-of-two ring, for any number of readers at their own
    delays. The first three samples are mirrored past the end, so the four samples around any
    position can be read as one contiguous run. */
class DelayHistory
{
public:
    /** Room for samples up to the given age behind the next write. Allocates: call outside the
        audio thread. */
    void prepare (int maximumAge);

    /** Gives the storage back. */
    void release();

    /** Silence, and the next write at the start. */
    void reset() noexcept;

    int getCapacity() const noexcept { return mask + 1; }

    /** Where the next sample goes; positions wrap with the ring. */
    int getWritePosition() const noexcept { return writePosition; }

    void push (float sample) noexcept
    {
        data[writePosition] = sample;

        if (writePosition < mirrored)
            data[writePosition + mask + 1] = sample;

        writePosition = (writePosition + 1) & mask;
    }

    /** As many pushes, for runs no longer than the ring. */
    void write (const float* samples, int numSamples) noexcept;

    /** The sample written `age` pushes before the next write (age 1 is the newest). */
    float sampleBefore (int age) const noexcept { return data[(writePosition - age) & mask]; }

    /** The four samples just before `position`, oldest first. */
    const float* fourBefore (int position) const noexcept { return data + ((position - 4) & mask); }

   #if PENDRIFT_X86_64
    /** The four samples that each of eight frames reads just before its own position, as four
        vectors of the eight frames' samples, oldest first. A reader's position mostly moves on by
        one sample a frame, and then the samples of each age lie in one stretch of the ring;
        otherwise they are gathered one by one. */
    __attribute__ ((target ("avx2"))) void readEightFrames (__m256i positions, __m256* samples) const noexcept
    {
        constexpr int frames = 8, taps = 4;
        const auto step = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const auto first = _mm256_extract_epi32 (positions, 0);
        const auto inStep = _mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpeq_epi32 (positions, _mm256_add_epi32 (_mm256_set1_epi32 (first), step))));
        const auto start = (first - taps) & mask;

        // The stretch must end within the mirrored samples past the end of the ring.
        if (inStep == 0xff && start + frames + taps - 1 <= mask + 1 + mirrored)
        {
            for (auto t = 0; t < taps; ++t)
                samples[t] = _mm256_loadu_ps (data + start + t);

            return;
        }

        const auto oldest = _mm256_sub_epi32 (positions, _mm256_set1_epi32 (taps));
        const auto wrap = _mm256_set1_epi32 (mask);

        for (auto t = 0; t < taps; ++t)
            samples[t] = _mm256_i32gather_ps (data, _mm256_and_si256 (_mm256_add_epi32 (oldest, _mm256_set1_epi32 (t)), wrap), 4);
    }
   #endif

private:
    static constexpr int mirrored = 3;

    std::vector<float> storage;
    float* data = nullptr;
    int mask = -1;
    int writePosition = 0;
};
