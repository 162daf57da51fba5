#pragma once

#include <vector>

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

    /** What successive frames read when each reads the four samples just before its own position,
        one sample later than the frame before, from `position` on: one contiguous stretch, or null
        where it would run past the mirrored samples. */
    const float* stretchBefore (int position, int numFrames) const noexcept
    {
        const auto start = (position - 4) & mask;
        return start + numFrames + 3 <= mask + 1 + mirrored ? data + start : nullptr;
    }

    /** The storage and the mask that wraps an index into it, for reads gathered from many places. */
    const float* getStorage() const noexcept { return data; }
    int getMask() const noexcept { return mask; }

private:
    static constexpr int mirrored = 3;

    std::vector<float> storage;
    float* data = nullptr;
    int mask = -1;
    int writePosition = 0;
};
