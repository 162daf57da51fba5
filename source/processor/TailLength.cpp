#include "processor/PendriftAudioProcessor.h"

#include <cmath>

namespace
{
    // The tail ends where the repeats have fallen 60 dB below the first pass.
    constexpr double audibleFloor = 0.001;

    // The pre-delay reads before it writes: below two samples its interpolator reaches the oldest
    // slot, whose contents went in a whole line length earlier.
    constexpr float shortestDirectDelaySamples = 2.0f;
}

double PendriftAudioProcessor::getTailLengthSeconds() const
{
    return tailLengthSeconds.load (std::memory_order_relaxed);
}

void PendriftAudioProcessor::updateTailLengthFromParameters()
{
    // The wobble's rate plays no part in the tail, and the play head is for blocks to ask.
    auto snapshot = readBlockSnapshot();
    snapshot.syncOn = false;
    updateTailLength (snapshot, settleWobble (snapshot), settleUnison (snapshot));
}

void PendriftAudioProcessor::updateTailLength (const BlockSnapshot& snapshot, const WobbleSettings& wobble, const UnisonSettings& unison)
{
    // The engines run side by side, so the longer of their delays counts; the last voice swings
    // furthest.
    const auto longestVoiceDelay = juce::jmin (unison.centreDelay + unison.swings[(size_t) unison.numVoices - 1], unison.longestDelay);
    const auto engineDelay = (double) juce::jmax (wobble.centreDelay + wobble.swing, longestVoiceDelay);

    auto preDelayTail = 0.0;
    const auto feedback = snapshot.feedback / 100.0f;

    if (snapshot.preDelayTime > preDelayGateMilliseconds || feedback > feedbackGateAmount)
    {
        const auto longestDelay = preDelayLeft.getMaximumDelayInSamples();
        const auto delay = juce::jmin (snapshot.preDelayTime / 1000.0f * (float) currentSampleRate, (float) longestDelay);
        const auto period = delay >= shortestDirectDelaySamples ? (double) delay : (double) preDelayLeft.getLength();

        // Each pass through the line scales the signal by the feedback once more.
        const auto audibleRepeats = feedback > 0.0f ? std::floor (std::log (audibleFloor) / std::log ((double) feedback)) : 0.0;
        preDelayTail = period * (1.0 + audibleRepeats);
    }

    tailLengthSeconds.store ((preDelayTail + engineDelay) / currentSampleRate, std::memory_order_relaxed);
}
