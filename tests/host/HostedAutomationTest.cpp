#include "helpers/FixedPlayHead.h"
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using pendrift::test::FixedPlayHead;
using pendrift::test::HostedPlugin;

// The built bundle driven as a DAW drives it: parameters set by the host before each block, the
// tempo handed over from the host's play head through the VST3 process context.
namespace
{
    constexpr double sampleRate = 44100.0;

    juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return *parameter;

        throw std::runtime_error ("no parameter " + name.toStdString());
    }

    /** A 440 Hz sine under noise, peaking at 0.9. */
    juce::AudioBuffer<float> ordinaryInput (int numSamples)
    {
        juce::Random random (41);
        juce::AudioBuffer<float> signal (2, numSamples);

        for (auto channel = 0; channel < 2; ++channel)
            for (auto k = 0; k < numSamples; ++k)
                signal.setSample (channel, k, 0.6f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) k / (float) sampleRate)
                                                  + 0.3f * (2.0f * random.nextFloat() - 1.0f));

        signal.applyGain (0.9f / signal.getMagnitude (0, numSamples));
        return signal;
    }

    /** The input through a fresh instance in blocks of this size, the host calling before each. */
    juce::AudioBuffer<float> hostedRun (const juce::AudioBuffer<float>& input, int blockSize,
                                        const std::function<void (juce::AudioPluginInstance&, int block)>& beforeEachBlock)
    {
        auto plugin = HostedPlugin::create (sampleRate, blockSize);

        if (plugin == nullptr)
            throw std::runtime_error ("the bundle did not load");

        plugin->prepareToPlay (sampleRate, blockSize);
        auto output = input;
        juce::MidiBuffer midi;

        for (auto start = 0, block = 0; start < input.getNumSamples(); start += blockSize, ++block)
        {
            beforeEachBlock (*plugin, block);
            juce::AudioBuffer<float> chunk (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, input.getNumSamples() - start));
            plugin->processBlock (chunk, midi);
        }

        plugin->releaseResources();
        return output;
    }
}

TEST (HostedAutomation, focusHighFlippedEveryFewSamplesStaysWithinItsHeldPeaks)
{
    constexpr int blockSize = 8;
    const auto input = ordinaryInput ((int) (sampleRate * 0.25));

    // Held at one end from the first block, or flipped to the other end before every block.
    const auto peakWith = [&input] (std::optional<float> held)
    {
        const auto output = hostedRun (input, blockSize, [held] (juce::AudioPluginInstance& plugin, int block)
        {
            if (! held || block == 0)
                parameterNamed (plugin, "Focus High").setValueNotifyingHost (held.value_or ((float) (block % 2)));
        });

        return output.getMagnitude (0, output.getNumSamples());
    };

    const auto heldPeak = juce::jmax (peakWith (0.0f), peakWith (1.0f));
    const auto flippedPeak = peakWith (std::nullopt);

    EXPECT_LE (flippedPeak, juce::Decibels::decibelsToGain (1.0f) * heldPeak) << "held peak " << heldPeak;
}

TEST (HostedAutomation, aBlockWithATempoThatIsNoNumberPlaysAsOneWithoutTempo)
{
    // Two instances at their defaults draw no random numbers, so they agree sample for sample; one
    // is told NaN for one block, the other nothing.
    constexpr int blockSize = 256, oddBlock = 3;
    const auto input = ordinaryInput (blockSize * 24);
    FixedPlayHead playHead { std::nullopt };

    const auto run = [&] (std::optional<double> oddTempo)
    {
        return hostedRun (input, blockSize, [&playHead, oddTempo] (juce::AudioPluginInstance& plugin, int block)
        {
            if (block == 0)
            {
                plugin.setPlayHead (&playHead);
                parameterNamed (plugin, "Wobble Sync").setValueNotifyingHost (1.0f);
                parameterNamed (plugin, "Wobble Depth").setValueNotifyingHost (1.0f);
            }

            playHead.bpm = block == oddBlock ? oddTempo : 120.0;
        });
    };

    const auto withNaN = run (std::numeric_limits<double>::quiet_NaN());
    const auto withoutTempo = run (std::nullopt);

    for (auto channel = 0; channel < 2; ++channel)
        for (auto k = 0; k < input.getNumSamples(); ++k)
            ASSERT_EQ (withNaN.getSample (channel, k), withoutTempo.getSample (channel, k)) << "channel " << channel << ", sample " << k;
}
