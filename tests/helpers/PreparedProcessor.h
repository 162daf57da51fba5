#pragma once

#include "helpers/FixedPlayHead.h"
#include "helpers/ProcessorProbe.h"
#include "processor/ParamIDs.h"

#include <cmath>
#include <limits>
#include <optional>

namespace pendrift::test
{
    /** A processor prepared at a given sample rate and block size, stereo, mono or wider, with helpers to
        set plain parameter values and run signals through it block by block. */
    struct PreparedProcessor
    {
        explicit PreparedProcessor (double rate = 48000.0, int blockSize = 512, int numChannels = 2)
            : sampleRate (rate), maxBlockSize (blockSize)
        {
            if (numChannels != 2)
            {
                const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::discreteChannels (numChannels);
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (set);
                layout.outputBuses.add (set);
                processor.setBusesLayout (layout);
            }

            processor.prepareToPlay (sampleRate, maxBlockSize);
        }

        /** Puts the random generator on a known sequence and prepares again: two fixtures seeded
            alike give the same output for the same input and settings. */
        void prepareWithSeed (juce::int64 seed)
        {
            probe.setRandomSeed (seed);
            processor.prepareToPlay (sampleRate, maxBlockSize);
        }

        /** Sets a parameter by its plain value: Hz, %, a choice index, or 0/1 for a switch. */
        void set (const char* id, float plainValue)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        void process (juce::AudioBuffer<float>& block)
        {
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);
        }

        /** Runs silence long enough for every smoother and the mixer's ramps to arrive. */
        void settle()
        {
            juce::AudioBuffer<float> silence (processor.getTotalNumOutputChannels(), maxBlockSize);

            for (auto done = 0; done < (int) (sampleRate * 0.1); done += maxBlockSize)
            {
                silence.clear();
                process (silence);
            }
        }

        /** The signal after the chain and the two engines' outputs, concatenated over all blocks. */
        struct Run
        {
            juce::AudioBuffer<float> output, wobble, unison;
        };

        Run run (const juce::AudioBuffer<float>& input, int blockSize)
        {
            Run result { input, input, input };

            for (auto start = 0; start < input.getNumSamples(); start += blockSize)
            {
                const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
                juce::AudioBuffer<float> block (result.output.getArrayOfWritePointers(), input.getNumChannels(), start, length);
                process (block);

                for (auto channel = 0; channel < input.getNumChannels(); ++channel)
                {
                    result.wobble.copyFrom (channel, start, probe.wobbleBuffer(), channel, 0, length);
                    result.unison.copyFrom (channel, start, probe.unisonBuffer(), channel, 0, length);
                }
            }

            return result;
        }

        const double sampleRate;
        const int maxBlockSize;
        PendriftAudioProcessor processor;
        PendriftAudioProcessorProbe probe { processor };
    };

    /** Uniform noise at full scale (or the given level), the same for the same seed. */
    inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float level = 1.0f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> noise (numChannels, numSamples);

        for (auto channel = 0; channel < numChannels; ++channel)
            for (auto k = 0; k < numSamples; ++k)
                noise.setSample (channel, k, level * (2.0f * random.nextFloat() - 1.0f));

        return noise;
    }

    /** The largest difference between two outputs of the same shape, or infinity when the first
        holds a sample that is not a finite number (which a plain maximum would pass over). */
    inline float largestDifference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference)
    {
        auto largest = 0.0f;

        for (auto channel = 0; channel < output.getNumChannels(); ++channel)
        {
            for (auto k = 0; k < output.getNumSamples(); ++k)
            {
                const auto sample = output.getSample (channel, k);

                if (! std::isfinite (sample))
                    return std::numeric_limits<float>::infinity();

                largest = juce::jmax (largest, std::abs (sample - reference.getSample (channel, k)));
            }
        }

        return largest;
    }

    /** How many of the blocks of this length that make up the buffer hold a sample that is not a
        finite number. */
    inline int nonFiniteBlocks (const juce::AudioBuffer<float>& buffer, int blockSize)
    {
        auto count = 0;

        for (auto start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            auto isFinite = true;

            for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (auto k = start; k < juce::jmin (start + blockSize, buffer.getNumSamples()); ++k)
                    isFinite = isFinite && std::isfinite (buffer.getSample (channel, k));

            count += isFinite ? 0 : 1;
        }

        return count;
    }

    /** How many of the blocks of this length hold sound in the input and nothing but silence in the
        output: blocks that the chain's last resort against output that is not finite silenced. */
    inline int silencedBlocks (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int blockSize)
    {
        auto count = 0;

        for (auto start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, output.getNumSamples() - start);
            count += output.getMagnitude (start, length) == 0.0f && input.getMagnitude (start, length) > 0.0f ? 1 : 0;
        }

        return count;
    }
}
