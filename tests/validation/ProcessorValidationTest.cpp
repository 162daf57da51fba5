// The processor driven the way a strict host drives it: every common sample rate and block size,
// blocks of varying length, bypass switched on and off, random settings restored from saved states,
// release and prepare again, and audio running on a thread of its own while another thread
// automates. The sanitizer builds run this same program.

#include "processor/PendriftAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    constexpr double sampleRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

    struct BlockPlan
    {
        const char* name;
        int maximum;   // the block size the processor is prepared for
        bool varying;  // blocks of random length up to the maximum, else all of the maximum
    };

    constexpr BlockPlan blockPlans[] {
        { "1", 1, false },
        { "64", 64, false },
        { "512", 512, false },
        { "4096", 4096, false },
        { "up to 512", 512, true },
        { "up to 4096", 4096, true },
    };

    void randomiseParameters (juce::AudioProcessor& processor, juce::Random& random)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    /** Loud noise with a little DC, so that every stage has something to work on. */
    void fill (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f + 0.1f);
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }

    /** Runs at least the given number of samples; false at the first block that is not finite. */
    bool run (juce::AudioProcessor& processor, const BlockPlan& plan, int samples, bool bypassed, juce::Random& random)
    {
        juce::AudioBuffer<float> buffer (2, plan.maximum);
        juce::MidiBuffer midi;

        for (int done = 0; done < samples;)
        {
            const auto length = plan.varying ? 1 + random.nextInt (plan.maximum) : plan.maximum;
            buffer.setSize (2, length, false, false, true);
            fill (buffer, random);

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            if (! allFinite (buffer))
                return false;

            done += length;
        }

        return true;
    }

    std::vector<juce::MemoryBlock> randomStates (int count, juce::Random& random)
    {
        PendriftAudioProcessor source;
        std::vector<juce::MemoryBlock> states (static_cast<std::size_t> (count));

        for (auto& state : states)
        {
            randomiseParameters (source, random);
            source.getStateInformation (state);
        }

        return states;
    }

    /** The values as the parameters show them: a switch or a choice set between its steps (as the
        automation here does) keeps the raw value but means its nearest step. */
    juce::StringArray valuesOf (juce::AudioProcessor& processor)
    {
        juce::StringArray values;

        for (auto* parameter : processor.getParameters())
            values.add (parameter->getCurrentValueAsText());

        return values;
    }
}

TEST (ProcessorValidation, everyRateAndBlockPlanGivesFiniteOutputThroughBypassRestoreAndRePrepare)
{
    juce::Random random (20261212);
    const auto states = randomStates (4, random);

    for (const auto rate : sampleRates)
    {
        for (const auto& plan : blockPlans)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + plan.name);
            PendriftAudioProcessor processor;
            const auto samples = std::max (3 * plan.maximum, 4800);

            processor.setRateAndBufferSizeDetails (rate, plan.maximum);
            processor.prepareToPlay (rate, plan.maximum);
            randomiseParameters (processor, random);
            ASSERT_TRUE (run (processor, plan, samples, false, random));
            ASSERT_TRUE (run (processor, plan, samples / 4, true, random));
            ASSERT_TRUE (run (processor, plan, samples / 4, false, random));

            const auto& state = states[(size_t) random.nextInt ((int) states.size())];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (run (processor, plan, samples, false, random));

            // A host that stops and starts again, at another rate.
            processor.releaseResources();
            const auto nextRate = sampleRates[(size_t) random.nextInt ((int) std::size (sampleRates))];
            processor.setRateAndBufferSizeDetails (nextRate, plan.maximum);
            processor.prepareToPlay (nextRate, plan.maximum);
            ASSERT_TRUE (run (processor, plan, samples, false, random));
            processor.releaseResources();
        }
    }
}

TEST (ProcessorValidation, audioThreadRunsWhileAnotherThreadAutomatesAndStatesAreRestored)
{
    juce::Random random (7);
    const auto states = randomStates (8, random);

    PendriftAudioProcessor processor;
    constexpr BlockPlan plan { "up to 512", 512, true };

    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        processor.setRateAndBufferSizeDetails (rate, plan.maximum);
        processor.prepareToPlay (rate, plan.maximum);

        std::atomic<bool> stop { false }, finite { true };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            juce::Random audioRandom (1);
            juce::AudioBuffer<float> buffer (2, plan.maximum);
            juce::MidiBuffer midi;

            while (! stop.load())
            {
                const auto length = 1 + audioRandom.nextInt (plan.maximum);
                buffer.setSize (2, length, false, false, true);
                fill (buffer, audioRandom);

                // As the host's bypass switch would, now and then.
                const auto bypassed = (blocks.load() / 50) % 4 == 3;
                const juce::ScopedLock lock (processor.getCallbackLock());

                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                if (! allFinite (buffer))
                    finite = false;

                ++blocks;
            }
        });

        std::thread automation ([&]
        {
            juce::Random automationRandom (2);
            const auto& parameters = processor.getParameters();

            while (! stop.load())
            {
                auto* parameter = parameters[automationRandom.nextInt (parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (automationRandom.nextFloat());
                parameter->endChangeGesture();
                std::this_thread::yield();
            }
        });

        // This thread plays the host's own: it restores saved states while both others run.
        for (int i = 0; i < 40; ++i)
        {
            const auto& state = states[(size_t) i % states.size()];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        while (blocks.load() < 2000)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        stop = true;
        audio.join();
        automation.join();

        EXPECT_TRUE (finite.load());

        // With the other threads gone, a restore is exact again.
        processor.setStateInformation (states.front().getData(), (int) states.front().getSize());
        PendriftAudioProcessor reference;
        reference.setStateInformation (states.front().getData(), (int) states.front().getSize());
        EXPECT_EQ (valuesOf (processor), valuesOf (reference));

        processor.releaseResources();
    }
}
