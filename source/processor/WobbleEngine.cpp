#include "processor/LagrangeTaps.h"
#include "processor/PendriftAudioProcessor.h"
#include "processor/VectorMaths.h"

#if PENDRIFT_X86_64
 #include <immintrin.h>
#endif

namespace
{
    // Older tape machines wobble more: the era scales the depth and nothing else.
    constexpr std::array<float, 3> eraDepthMultipliers { 1.2f, 1.0f, 0.8f };

    constexpr float centsPerOctave = 1200.0f;

    // How far the random walk moves towards a fresh target each sample: slow enough to drift.
    constexpr float randomWalkStep = 0.0005f;

    /** One wobble run's reads: the oscillator values and how they become a delay, where the run
        starts in the input histories, and the outputs, one for each channel the engines run. */
    struct WobbleReads
    {
        const float* values;
        float swing, centre, longest;
        int firstPosition, numSamples, numChannels;
        const DelayHistory* const* inputs;
        float* const* outputs;
    };

   #if PENDRIFT_X86_64
    // Eight frames at a time with the arithmetic of four at a time.
    __attribute__ ((target ("avx2"))) void readWobbleEightAtATime (const WobbleReads& reads) noexcept
    {
        constexpr int frames = 8;
        const auto step = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);

        for (auto k = 0; k < reads.numSamples; k += frames)
        {
            // Past the run's last frame the lanes read stale but harmless values, and are dropped.
            const auto delays = _mm256_min_ps (_mm256_max_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (reads.values + k), _mm256_set1_ps (reads.swing)),
                                                                             _mm256_set1_ps (reads.centre)),
                                                              _mm256_setzero_ps()),
                                               _mm256_set1_ps (reads.longest));

            const auto taps = LagrangeTaps::atEight (delays);
            const auto positions = _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (reads.firstPosition + k + 1), step), taps.newest);
            const auto numFrames = juce::jmin (frames, reads.numSamples - k);

            for (auto channel = 0; channel < reads.numChannels; ++channel)
            {
                __m256 samples[4]; // oldest first
                reads.inputs[channel]->readEightFrames (positions, samples);

                const auto results = taps.interpolate (samples[3], samples[2], samples[1], samples[0]);

                if (numFrames == frames)
                {
                    _mm256_storeu_ps (reads.outputs[channel] + k, results);
                }
                else
                {
                    alignas (32) float lastFrames[frames];
                    _mm256_store_ps (lastFrames, results);
                    std::copy (lastFrames, lastFrames + numFrames, reads.outputs[channel] + k);
                }
            }
        }
    }
   #endif

    enum Shape
    {
        sine = 0,
        triangle = 1,
        randomWalk = 2
    };

    float triangleAt (float phase)
    {
        if (phase < 0.25f)
            return 4.0f * phase;

        if (phase < 0.75f)
            return 2.0f - 4.0f * phase;

        return 4.0f * phase - 4.0f;
    }
}

PendriftAudioProcessor::WobbleSettings PendriftAudioProcessor::settleWobble (const BlockSnapshot& snapshot) const
{
    const auto cents = snapshot.depth * eraDepthMultipliers[(size_t) snapshot.eraIndex];
    const auto centreDelay = (float) currentSampleRate * centreDelaySeconds;
    const auto swing = (std::pow (2.0f, cents / centsPerOctave) - 1.0f) * centreDelay;

    return { chooseWobbleRate (snapshot), centreDelay, swing };
}

float PendriftAudioProcessor::chooseWobbleRate (const BlockSnapshot& snapshot) const
{
    if (! snapshot.syncOn)
        return snapshot.rate;

    auto tempo = fallbackTempo;

    // A tempo map being edited, a bridge from another format or a field nobody set can give any
    // number: one that is not a positive tempo counts as none, and the oscillator never sees a
    // rate that would take its phase out of its cycle.
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                tempo = juce::jlimit (slowestTempo, fastestTempo, *bpm);

    // Sixteenth notes down to whole notes, eighth-note triplets second; the triplet divisor is the
    // single-precision 0.333 widened, which puts it at about 3.003 per beat.
    const auto beatsPerSecond = tempo / 60.0;
    const std::array<float, 6> candidates { (float) (4.0 * beatsPerSecond),
                                            (float) (beatsPerSecond / (double) 0.333f),
                                            (float) (2.0 * beatsPerSecond),
                                            (float) beatsPerSecond,
                                            (float) (0.5 * beatsPerSecond),
                                            (float) (0.25 * beatsPerSecond) };

    // On a tie the earlier, faster candidate stays.
    auto nearest = candidates[0];
    auto nearestDistance = std::abs (candidates[0] - snapshot.rate);

    for (size_t i = 1; i < candidates.size(); ++i)
    {
        const auto distance = std::abs (candidates[i] - snapshot.rate);

        if (distance < nearestDistance)
        {
            nearest = candidates[i];
            nearestDistance = distance;
        }
    }

    return nearest;
}

void PendriftAudioProcessor::runWobbleEngine (int start, int numSamples, int firstPosition,
                                              const BlockSnapshot& snapshot, const WobbleSettings& settings)
{
    // The oscillator first, sample by sample, into the scratch values.
    auto* values = scratch.values;
    const auto phaseStep = settings.rate / (float) currentSampleRate;
    auto phase = wobblePhase;

    const auto advance = [&phase, phaseStep]
    {
        phase += phaseStep;

        if (phase >= 1.0f)
            phase -= 1.0f;
    };

    switch (snapshot.shapeIndex)
    {
        case triangle:
            for (auto k = 0; k < numSamples; ++k)
            {
                values[k] = triangleAt (phase);
                advance();
            }
            break;

        case randomWalk:
            for (auto k = 0; k < numSamples; ++k)
            {
                const auto target = 2.0f * random.nextFloat() - 1.0f;
                randomWalkValue = randomWalkValue + (target - randomWalkValue) * randomWalkStep;
                values[k] = randomWalkValue;
                advance();
            }
            break;

        case sine:
        default:
            for (auto k = 0; k < numSamples; ++k)
            {
                values[k] = juce::MathConstants<float>::twoPi * phase;
                advance();
            }

            VectorMaths::sine (values, values, numSamples);
            break;
    }

    wobblePhase = phase;

    // Then one delay per sample for both channels, four samples at a time with the same arithmetic
    // as one at a time. The input was written before the reads, so a delay of d samples returns
    // the signal of d samples earlier.
    const auto numChannels = juce::jmin (wobbleBuffer.getNumChannels(), numEngineChannels);
    const DelayHistory* const inputs[] = { &engineInputLeft, &engineInputRight };
    float* outputs[] = { nullptr, nullptr };

    for (auto channel = 0; channel < numChannels; ++channel)
        outputs[channel] = wobbleBuffer.getWritePointer (channel, start);

   #if PENDRIFT_X86_64
    if (VectorMaths::isVectorised())
    {
        readWobbleEightAtATime ({ values, settings.swing, settings.centreDelay, (float) engineMaximumDelay, firstPosition, numSamples,
                                  numChannels, inputs, outputs });
        return;
    }

    const auto swing = _mm_set1_ps (settings.swing);
    const auto centre = _mm_set1_ps (settings.centreDelay);
    const auto longest = _mm_set1_ps ((float) engineMaximumDelay);

    for (auto k = 0; k < numSamples; k += 4)
    {
        const auto delays = _mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_mul_ps (_mm_load_ps (values + k), swing), centre), _mm_setzero_ps()), longest);
        const auto taps = LagrangeTaps::atFour (delays);

        alignas (16) int positions[4];
        const auto ends = _mm_add_epi32 (_mm_set1_epi32 (firstPosition + k + 1), _mm_set_epi32 (3, 2, 1, 0));
        _mm_store_si128 (reinterpret_cast<__m128i*> (positions), _mm_sub_epi32 (ends, taps.newest));

        const auto numFrames = juce::jmin (4, numSamples - k);

        for (auto channel = 0; channel < numChannels; ++channel)
        {
            // Each frame's four samples, oldest first, turned into one vector per age.
            auto oldest = _mm_loadu_ps (inputs[channel]->fourBefore (positions[0]));
            auto older = _mm_loadu_ps (inputs[channel]->fourBefore (positions[1]));
            auto newer = _mm_loadu_ps (inputs[channel]->fourBefore (positions[2]));
            auto newest = _mm_loadu_ps (inputs[channel]->fourBefore (positions[3]));
            _MM_TRANSPOSE4_PS (oldest, older, newer, newest);

            const auto results = taps.interpolate (newest, newer, older, oldest);

            if (numFrames == 4)
            {
                _mm_storeu_ps (outputs[channel] + k, results);
            }
            else
            {
                alignas (16) float lastFrames[4];
                _mm_store_ps (lastFrames, results);
                std::copy (lastFrames, lastFrames + numFrames, outputs[channel] + k);
            }
        }
    }
   #else
    const auto longest = (float) engineMaximumDelay;

    for (auto k = 0; k < numSamples; ++k)
    {
        const auto taps = LagrangeTaps::at (juce::jmin (juce::jmax (values[k] * settings.swing + settings.centreDelay, 0.0f), longest));
        const auto position = firstPosition + k + 1 - taps.newest;

        for (auto channel = 0; channel < numChannels; ++channel)
        {
            const auto* four = inputs[channel]->fourBefore (position);
            outputs[channel][k] = taps.interpolate (four[3], four[2], four[1], four[0]);
        }
    }
   #endif
}
