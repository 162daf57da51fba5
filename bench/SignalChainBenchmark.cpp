// Real-time factor of the signal chain (seconds of audio processed per second of CPU time on one
// core) at 48 kHz, beside JUCE's own chorus on the same buffers. Prints a table; "--quick" runs a
// fraction of a second of audio, enough to show that everything runs.

#include "helpers/TemporaryHome.h"
#include "processor/ParamIDs.h"
#include "processor/PendriftAudioProcessor.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <juce_events/juce_events.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    constexpr int repeats = 3;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    juce::AudioBuffer<float> makeNoise (int numSamples)
    {
        juce::Random random (1);
        juce::AudioBuffer<float> noise (numChannels, numSamples);

        for (auto channel = 0; channel < numChannels; ++channel)
            for (auto k = 0; k < numSamples; ++k)
                noise.setSample (channel, k, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        return noise;
    }

    /** The best of a few runs over a fresh copy of the signal, block by block; the copy is made
        outside the timed part. */
    double realTimeFactor (const juce::AudioBuffer<float>& signal, int blockSize,
                           const std::function<void()>& prepare,
                           const std::function<void (juce::AudioBuffer<float>&)>& processBlock)
    {
        auto best = 0.0;

        for (auto run = 0; run < repeats; ++run)
        {
            prepare();
            auto work = signal;
            const auto started = threadCpuSeconds();

            for (auto start = 0; start + blockSize <= work.getNumSamples(); start += blockSize)
            {
                juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), numChannels, start, blockSize);
                processBlock (block);
            }

            const auto elapsed = juce::jmax (threadCpuSeconds() - started, 1.0e-9);
            best = juce::jmax (best, (double) work.getNumSamples() / sampleRate / elapsed);
        }

        return best;
    }

    void setPlain (PendriftAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void applyHeavySetting (PendriftAudioProcessor& processor)
    {
        setPlain (processor, ParamIDs::unisonVoices, 4); // "7"
        setPlain (processor, ParamIDs::delay, 20.0f);
        setPlain (processor, ParamIDs::feedback, 50.0f);
        setPlain (processor, ParamIDs::monoSafe, 0.0f);
        setPlain (processor, ParamIDs::width, 150.0f);
        setPlain (processor, ParamIDs::wobbleSync, 1.0f);
    }
}

int main (int argc, char** argv)
{
    const auto quick = argc > 1 && juce::String (argv[1]) == "--quick";
    const auto seconds = quick ? 0.2 : 20.0;

    // Every processor writes its factory presets into the home folder.
    const pendrift::test::TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto signal = makeNoise ((int) (sampleRate * seconds));

    std::printf ("Real-time factor at 48 kHz, stereo, %.1f s of noise per run, best of %d runs\n", seconds, repeats);
    std::printf ("%-8s %-8s %14s %14s %10s\n", "block", "setting", "Pendrift", "juce Chorus", "ratio");

    for (const auto blockSize : { 64, 512 })
    {
        juce::dsp::Chorus<float> chorus;
        const auto chorusFactor = realTimeFactor (
            signal, blockSize,
            [&]
            {
                chorus.setRate (1.0f);
                chorus.setDepth (0.25f);
                chorus.setCentreDelay (7.0f);
                chorus.setFeedback (0.0f);
                chorus.setMix (0.5f);
                chorus.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
                chorus.reset();
            },
            [&] (juce::AudioBuffer<float>& block)
            {
                juce::dsp::AudioBlock<float> audio (block);
                chorus.process (juce::dsp::ProcessContextReplacing<float> (audio));
            });

        for (const auto heavy : { false, true })
        {
            PendriftAudioProcessor processor;

            if (heavy)
                applyHeavySetting (processor);

            juce::MidiBuffer midi;
            const auto factor = realTimeFactor (
                signal, blockSize,
                [&] { processor.prepareToPlay (sampleRate, blockSize); },
                [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });

            std::printf ("%-8d %-8s %14.1f %14.1f %9.3fx\n", blockSize, heavy ? "heavy" : "default", factor, chorusFactor,
                         factor / chorusFactor);
        }
    }

    std::printf ("ratio: the chain's real-time factor over the chorus's (below 1: the chain costs more)\n");
    return 0;
}
