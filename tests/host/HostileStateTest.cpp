#include "helpers/HostileInputs.h"
#include "host/HostedPlugin.h"
#include "processor/ParamIDs.h"

#include <cstdlib>
#include <gtest/gtest.h>

using pendrift::test::HostedPlugin;
namespace hostile = pendrift::test::hostileInputs;

namespace
{
    /** Set in a child process to the index of the one case it runs. */
    constexpr auto caseVariable = "PENDRIFT_HOSTILE_STATE_CASE";
    constexpr auto passedMarker = "[hostile state case passed]";
    constexpr int caseTimeoutMs = 60000;
    constexpr int blockSize = 512;

    const auto& parameterIDs = ParamIDs::all;

    /** The host's side of a state as JUCE's VST3 hosting stores it, built so that the plug-in's
        component is handed exactly the given bytes (no private part is appended). */
    juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement envelope ("VST3PluginState");
        envelope.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (envelope, block);
        return block;
    }

    /** What the host and the plug-in's own saved state say about the settings. */
    struct Settings
    {
        std::vector<float> hostValues;             // normalised, in layout order
        std::map<juce::String, float> plainValues; // from the plug-in's saved state, by ID
        juce::String presetName;
    };

    Settings settingsOf (juce::AudioPluginInstance& plugin)
    {
        Settings settings;

        for (int i = 0; i < (int) std::size (parameterIDs); ++i)
            settings.hostValues.push_back (plugin.getParameters()[i]->getValue());

        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        const auto envelope = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock component;

        if (envelope == nullptr || envelope->getChildByName ("IComponent") == nullptr
            || ! component.fromBase64Encoding (envelope->getChildByName ("IComponent")->getAllSubText()))
            return settings;

        if (const auto state = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
        {
            settings.presetName = state->getStringAttribute ("currentPreset");

            for (const auto* param : state->getChildWithTagNameIterator ("PARAM"))
                settings.plainValues[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
        }

        return settings;
    }

    void processNoise (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);

        for (int block = 0; block < 16; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);

            plugin.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "block " << block << ", sample " << i;
        }
    }

    /** One case, in the child process: restore it into a freshly hosted instance whose parameters
        have been moved away from their defaults, then check the sound and the settings. */
    void runCase (const hostile::StateCase& c)
    {
        const auto plugin = HostedPlugin::create (48000.0, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, blockSize);

        const auto named = hostStateHolding (hostile::stateBlock (hostile::stateText ({}, "Kept")));
        plugin->setStateInformation (named.getData(), (int) named.getSize());

        for (int i = 0; i < (int) std::size (parameterIDs); ++i)
            plugin->getParameters()[i]->setValueNotifyingHost (0.9f - 0.045f * (float) i);

        // The host learns the values the plug-in snapped to its steps only from a restore.
        juce::MemoryBlock own;
        plugin->getStateInformation (own);
        plugin->setStateInformation (own.getData(), (int) own.getSize());

        processNoise (*plugin);
        const auto before = settingsOf (*plugin);
        ASSERT_EQ (before.plainValues.size(), std::size (parameterIDs));
        ASSERT_EQ (before.presetName, "Kept");

        const auto hostState = hostStateHolding (c.block);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        processNoise (*plugin);
        const auto after = settingsOf (*plugin);

        for (int i = 0; i < (int) std::size (parameterIDs); ++i)
        {
            const juce::String id { parameterIDs[i] };
            SCOPED_TRACE (id);

            if (const auto set = c.sets.find (id); set != c.sets.end())
            {
                EXPECT_NEAR (after.plainValues.at (id), set->second, 1.0e-4f);
            }
            else
            {
                EXPECT_EQ (after.hostValues[(size_t) i], before.hostValues[(size_t) i]);
                EXPECT_EQ (after.plainValues.at (id), before.plainValues.at (id));
            }
        }

        EXPECT_EQ (after.presetName, c.presetName.value_or (before.presetName));
        plugin->releaseResources();
    }
}

// Each case runs in a child process of this same test, so that a crash or a hang is that case's
// failure and the run goes on.
TEST (HostedPluginState, hostileStatesNeitherCrashNorHangNorChangeWhatTheyShouldNot)
{
    if (const auto* index = std::getenv (caseVariable))
    {
        runCase (hostile::stateCases().at ((size_t) std::atoi (index)));

        if (! ::testing::Test::HasFailure())
            std::cout << passedMarker << std::endl;

        return;
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto cases = hostile::stateCases();

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);

        ::setenv (caseVariable, std::to_string (i).c_str(), 1);
        juce::ChildProcess child;
        const auto started = child.start (juce::StringArray { executable, filter });
        ::unsetenv (caseVariable);
        ASSERT_TRUE (started);

        const auto finished = child.waitForProcessToFinish (caseTimeoutMs);

        if (! finished)
            child.kill();

        const auto output = child.readAllProcessOutput();
        EXPECT_TRUE (finished) << "no end after " << caseTimeoutMs << " ms\n" << output;
        EXPECT_TRUE (finished && child.getExitCode() == 0 && output.contains (passedMarker)) << output;
    }
}
