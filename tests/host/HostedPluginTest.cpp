/*
 * Checks the built bundle as a host sees it: the description it reports, its stereo buses, and its
 * parameter list against two tables kept in the same order. It also checks that state saved from
 * one instance after processing restores into another. processBlocks feeds a sine and its negation
 * and asserts that every output sample is finite.
 */
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

using pendrift::test::HostedPlugin;

namespace
{
    // Layout order with Bypass last; defaultValues and the changed array in the state test are
    // indexed in parallel with this.
    const char* const parameterNames[] {
        "Blend", "Wobble Era", "Wobble Rate", "Wobble Depth", "Wobble Shape", "Wobble Sync",
        "Unison Voices", "Unison Detune", "Unison Distribution", "Unison Spread", "Width", "Mix",
        "Focus Low", "Focus High", "Mono Safe", "Pre-Delay", "Feedback", "Randomization", "Bypass"
    };

    // Normalised values from 0 to 1, one per name above, compared within 1e-5.
    const float defaultValues[] { 0.5f, 0.5f, 0.43809f, 0.25f, 0.0f, 0.0f, 0.25f, 0.3f, 0.0f,
                                  0.75f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.15f, 0.0f };

    void processBlocks (juce::AudioPluginInstance& plugin, int blocks, int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // The sample index is counted across blocks, so the sine runs on without a jump at
                // block boundaries; the right channel is the exact negation of the left.
                const auto x = std::sin ((float) (b * blockSize + i) * 0.05f) * 0.5f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }

            plugin.processBlock (buffer, midi);

            // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test
            // carries on after recording the failure.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
        }
    }
}

TEST (HostedPlugin, reportsTheFactoryADawSees)
{
    const auto description = HostedPlugin::describe();
    ASSERT_NE (description, nullptr) << HostedPlugin::bundle().getFullPathName();

    EXPECT_EQ (description->name, "Pendrift");
    EXPECT_EQ (description->manufacturerName, "Tolvane Audio");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST (HostedPlugin, exposesStereoBusesAndTheParametersInLayoutOrderThenBypass)
{
    const auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    const auto& parameters = plugin->getParameters();
    // The counts must match first so that the loop below can index both tables by the plug-in's
    // parameter index.
    ASSERT_EQ (parameters.size(), (int) std::size (parameterNames));

    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (parameterNames[i]);
        EXPECT_EQ (parameters[i]->getName (100), parameterNames[i]);
        EXPECT_NEAR (parameters[i]->getDefaultValue(), defaultValues[i], 1.0e-5f);
        EXPECT_NEAR (parameters[i]->getValue(), defaultValues[i], 1.0e-5f);
    }
}

TEST (HostedPlugin, processesBlocksAndRestoresItsStateIntoASecondInstance)
{
    const auto first = HostedPlugin::create();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    processBlocks (*first, 4, 512);

    const auto& parameters = first->getParameters();
    // Eighteen values for nineteen parameters, so Bypass, the last, keeps its default. Each value
    // differs from its default, so the EXPECT_NE below shows that the restore really moved it.
    const float changed[] { 0.2f, 1.0f, 0.6f, 0.9f, 0.5f, 1.0f, 1.0f, 0.1f, 1.0f, 0.3f, 0.8f, 0.7f, 0.4f, 0.2f, 0.0f, 0.5f, 0.25f, 0.9f };

    for (int i = 0; i < (int) std::size (changed); ++i)
        parameters[i]->setValueNotifyingHost (changed[i]);

    // Two more blocks run with the new values before the state is saved.
    processBlocks (*first, 2, 512);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    const auto second = HostedPlugin::create();
    ASSERT_NE (second, nullptr);
    // The second instance is never prepared or run; only its restored parameter values are read.
    second->setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in snaps each value to its parameter's step, so the restored value may differ from the
    // one the host sent by up to half a step.
    for (int i = 0; i < (int) std::size (changed); ++i)
    {
        SCOPED_TRACE (parameterNames[i]);
        // A tolerance of 2.5e-3 covers half a step for steps of up to 0.005 in normalised terms.
        EXPECT_NEAR (second->getParameters()[i]->getValue(), changed[i], 2.5e-3f);
        EXPECT_NE (second->getParameters()[i]->getValue(), defaultValues[i]);
    }

    first->releaseResources();
}
