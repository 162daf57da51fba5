/*
 * Keeps a power-of-two ring whose first three samples are copied past its end: prepare sizes and
 * zeroes the storage, and write copies a run in at most two pieces.
 */
#include "processor/DelayHistory.h"

#include <juce_core/juce_core.h>

void DelayHistory::prepare (int maximumAge)
{
    // Age 100 needs 101 places, which rounds up to 128, so mask is 127.
    const auto capacity = juce::nextPowerOfTwo (juce::jmax (4, maximumAge + 1));
    storage.assign ((size_t) (capacity + mirrored), 0.0f);
    data = storage.data();
    mask = capacity - 1;
    writePosition = 0;
}

void DelayHistory::release()
{
    storage = {};
    data = nullptr;
    mask = -1;
    writePosition = 0;
}

void DelayHistory::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    writePosition = 0;
}

void DelayHistory::write (const float* samples, int numSamples) noexcept
{
    // Up to the end of the ring, then from its start, then the mirrored samples afresh.
    const auto capacity = mask + 1;
    const auto first = std::min (numSamples, capacity - writePosition);
    std::copy (samples, samples + first, data + writePosition);
    std::copy (samples + first, samples + numSamples, data);
    // Recopied after each write, since the wrap may have changed the ring's start.
    std::copy (data, data + mirrored, data + capacity);
    writePosition = (writePosition + numSamples) & mask;
}
