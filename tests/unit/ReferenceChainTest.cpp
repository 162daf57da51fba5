#include "helpers/PreparedProcessor.h"
#include "helpers/ReferenceProcessor.h"
#include "helpers/VectorMathsProbe.h"

#include <gtest/gtest.h>

using pendrift::test::FixedPlayHead;
using pendrift::test::makeNoise;

namespace
{
    using Settings = std::vector<std::pair<const char*, float>>;

    constexpr int longestBlock = 4096;

    /** Settings set, and perhaps a new preparation at a sample rate, once `at` samples have been
        processed (at the first block boundary from there). */
    struct Change
    {
        int at;
        Settings settings;
        double reprepareAt = 0.0;
    };

    /** One run of the product's chain and the plain one side by side: settings set before the
        first block, then each change at its time. */
    struct Case
    {
        const char* name;
        double sampleRate = 48000.0;
        Settings settings;
        std::vector<int> blockSizes { 512 };
        std::vector<Change> changes {};
        std::optional<double> tempo {};
        const char* preset = nullptr;
        int numChannels = 2;
        double seconds = 0.6;
    };

    // Every parameter at 30 % of its range, seven voices, sync on, mono safe off, width 150 %.
    const Settings heavy {
        { ParamIDs::blend, 0.3f }, { ParamIDs::wobbleEra, 1.0f }, { ParamIDs::wobbleRate, 3.07f },
        { ParamIDs::wobbleDepth, 30.0f }, { ParamIDs::wobbleShape, 1.0f }, { ParamIDs::wobbleSync, 1.0f },
        { ParamIDs::unisonVoices, 4.0f }, { ParamIDs::unisonDetune, 15.0f }, { ParamIDs::unisonDist, 1.0f },
        { ParamIDs::unisonSpread, 30.0f }, { ParamIDs::width, 150.0f }, { ParamIDs::mix, 30.0f },
        { ParamIDs::focusLow, 164.0f }, { ParamIDs::focusHigh, 6700.0f }, { ParamIDs::monoSafe, 0.0f },
        { ParamIDs::delay, 15.0f }, { ParamIDs::feedback, 24.0f }
    };

    Settings with (Settings settings, const Settings& more)
    {
        settings.insert (settings.end(), more.begin(), more.end());
        return settings;
    }

    Settings sevenVoices (float distribution, float shape)
    {
        return { { ParamIDs::unisonVoices, 4.0f }, { ParamIDs::unisonDist, distribution }, { ParamIDs::wobbleShape, shape },
                 { ParamIDs::unisonDetune, 50.0f }, { ParamIDs::unisonSpread, 100.0f }, { ParamIDs::wobbleDepth, 100.0f },
                 { ParamIDs::wobbleEra, 0.0f }, { ParamIDs::wobbleRate, 7.3f }, { ParamIDs::monoSafe, 0.0f },
                 { ParamIDs::width, 180.0f }, { ParamIDs::mix, 100.0f } };
    }

    /** The unison engine alone, fully wet, with this voice count index. */
    Settings unisonOnly (float voices)
    {
        return { { ParamIDs::blend, 1.0f }, { ParamIDs::mix, 100.0f }, { ParamIDs::unisonVoices, voices },
                 { ParamIDs::unisonDetune, 50.0f }, { ParamIDs::unisonSpread, 100.0f }, { ParamIDs::monoSafe, 0.0f } };
    }

    Settings voices (float index) { return { { ParamIDs::unisonVoices, index } }; }

    const Settings preDelayOn { { ParamIDs::delay, 20.0f }, { ParamIDs::feedback, 60.0f }, { ParamIDs::monoSafe, 0.0f } };
    const Settings preDelayOff { { ParamIDs::delay, 0.0f }, { ParamIDs::feedback, 0.0f } };

    Case factory (const char* name, const char* preset) { return { name, 48000.0, {}, { 512 }, {}, {}, preset }; }

    /** Both focus corners to their other ends every so many samples, as fast automation would: the
        corners glide all the time, each glide starting where the last one stood. */
    std::vector<Change> cornersFlipped (int every, int numChanges)
    {
        std::vector<Change> changes;

        for (auto i = 1; i <= numChanges; ++i)
            changes.push_back ({ i * every, { { ParamIDs::focusLow, i % 2 == 0 ? 20.0f : 500.0f },
                                              { ParamIDs::focusHigh, i % 2 == 0 ? 20000.0f : 1000.0f } } });

        return changes;
    }

    const std::vector<Case> cases {
        factory ("factoryDefault", "Default"),
        factory ("factory70sTapeWobble", "70s Tape Wobble"),
        factory ("factoryCassetteLoFi", "Cassette Lo-Fi"),
        factory ("factoryHybridWobbleUnison", "Hybrid Wobble Unison"),
        factory ("factorySupersawSynth", "Supersaw Synth"),
        factory ("factoryThickVocals", "Thick Vocals"),
        { "sevenLinearSine", 48000.0, sevenVoices (0.0f, 0.0f) },
        { "sevenExpTriangle", 48000.0, sevenVoices (1.0f, 1.0f) },
        { "sevenRandomRandom", 48000.0, sevenVoices (2.0f, 2.0f) },
        { "syncWithPlayHead", 48000.0, { { ParamIDs::wobbleSync, 1.0f }, { ParamIDs::wobbleRate, 3.0f }, { ParamIDs::wobbleDepth, 80.0f } },
          { 512 }, {}, 137.0 },
        { "syncWithoutTempo", 48000.0, { { ParamIDs::wobbleSync, 1.0f }, { ParamIDs::wobbleRate, 7.0f } } },
        { "preDelayWithFeedback", 48000.0, preDelayOn },
        { "preDelayRampingUp", 48000.0, {}, { 256 }, { { 4000, { { ParamIDs::delay, 37.3f }, { ParamIDs::feedback, 40.0f } } } } },
        // Set before the first block: the smoothers start from nothing, so the first block leaves
        // the stage out, and the stage then reads what that block wrote.
        { "preDelaySetBeforeTheFirstBlock", 48000.0, { { ParamIDs::delay, 30.0f }, { ParamIDs::feedback, 40.0f }, { ParamIDs::monoSafe, 0.0f } },
          { 100 } },
        // On, off for a second, on again: the lines hold the input of just before, not the
        // repeats of a second ago.
        { "preDelayOnOffOnWithFeedback", 48000.0, preDelayOn, { 512 }, { { 9600, preDelayOff }, { 57600, preDelayOn } }, {}, nullptr, 2, 1.6 },
        // With no delay the repeats come at the line's length, past the engines' 50 ms.
        { "noPreDelayWithFeedbackRepeatsAtTheLineLength", 48000.0, { { ParamIDs::feedback, 50.0f }, { ParamIDs::monoSafe, 0.0f } } },
        { "focusNarrowest", 48000.0, { { ParamIDs::focusLow, 500.0f }, { ParamIDs::focusHigh, 1000.0f } } },
        { "focusWidest", 48000.0, { { ParamIDs::focusLow, 20.0f }, { ParamIDs::focusHigh, 20000.0f } } },
        { "heavyAt44k", 44100.0, heavy },
        { "heavyAt48k", 48000.0, heavy },
        { "heavyAt96k", 96000.0, heavy },
        { "heavyAt192k", 192000.0, heavy },
        { "focusWidestAt44k", 44100.0, { { ParamIDs::focusHigh, 20000.0f }, { ParamIDs::monoSafe, 0.0f } } },
        { "blocksOf1", 48000.0, heavy, { 1 } },
        { "blocksOf64", 48000.0, heavy, { 64 } },
        { "blocksOf4096", 48000.0, heavy, { 4096 } },
        { "varyingBlocks", 48000.0, heavy, { 1, 17, 64, 333, 4096, 2, 511, 1000, 7 } },
        { "changesMidStream", 48000.0, heavy, { 300 },
          { { 9000, { { ParamIDs::blend, 0.9f }, { ParamIDs::width, 40.0f }, { ParamIDs::unisonVoices, 1.0f }, { ParamIDs::wobbleShape, 0.0f },
                      { ParamIDs::delay, 3.0f }, { ParamIDs::feedback, 0.0f }, { ParamIDs::mix, 80.0f }, { ParamIDs::monoSafe, 1.0f },
                      { ParamIDs::focusHigh, 2000.0f }, { ParamIDs::unisonDetune, 40.0f }, { ParamIDs::wobbleSync, 0.0f } } } } },
        // Voices that come back read the recent input.
        { "voicesRisingFrom3To5", 48000.0, unisonOnly (1.0f), { 512 }, { { 9000, voices (3.0f) } } },
        { "voicesFrom7To2To7", 48000.0, unisonOnly (4.0f), { 512 }, { { 6000, voices (0.0f) }, { 14000, voices (4.0f) } } },
        // A preparation forgets what the earlier one worked out: at the same rate the voices take
        // their new random offsets, at another rate everything timed in samples moves.
        { "repreparedAtTheSameRate", 48000.0, with (heavy, { { ParamIDs::unisonDist, 2.0f } }), { 512 }, { { 10240, {}, 48000.0 } } },
        { "repreparedAtAnotherRate", 48000.0, heavy, { 512 }, { { 10240, {}, 44100.0 } } },
        { "repreparedWithAnotherDistribution", 48000.0, heavy, { 512 },
          { { 10240, { { ParamIDs::unisonDist, 2.0f }, { ParamIDs::wobbleShape, 2.0f } }, 48000.0 } } },
        // Glides that run over block boundaries and meet changes midway, at a rate where the
        // low-pass corner is held below 20 kHz, and a preparation in the middle of a glide.
        { "cornersFlippedInOddBlocks", 48000.0, heavy, { 1, 17, 64, 333, 7 }, cornersFlipped (700, 36) },
        { "cornersFlippedAt22k", 22050.0, heavy, { 5, 128 }, cornersFlipped (300, 40) },
        { "repreparedMidGlide", 48000.0, heavy, { 64 },
          { { 6400, { { ParamIDs::focusHigh, 1000.0f } } }, { 6656, {}, 44100.0 }, { 9000, { { ParamIDs::focusLow, 500.0f } } } } },
        { "mono", 48000.0, heavy, { 512 }, {}, 120.0, nullptr, 1 },
        { "threeChannels", 48000.0, heavy, { 512 }, {}, 120.0, nullptr, 3 },
    };

    void applyPreset (PendriftAudioProcessor& processor, const juce::String& name)
    {
        for (const auto& preset : PendriftAudioProcessor::createFactoryPresets())
            if (preset.name == name)
                for (const auto& [id, value] : preset.values)
                    processor.apvts.getParameter (id)->setValueNotifyingHost (value);
    }

    void apply (PendriftAudioProcessor& processor, const Settings& settings)
    {
        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    /** The largest difference between the two chains' outputs over the case's whole run. */
    float largestDifference (const Case& row)
    {
        PendriftAudioProcessor product;

        if (row.numChannels != 2)
        {
            const auto set = row.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::discreteChannels (row.numChannels);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            product.setBusesLayout (layout);
        }

        ReferenceProcessor reference (product);
        const PendriftAudioProcessorProbe probe (product);
        FixedPlayHead playHead (row.tempo);

        if (row.tempo)
            product.setPlayHead (&playHead);

        if (row.preset != nullptr)
            applyPreset (product, row.preset);

        apply (product, row.settings);

        constexpr juce::int64 seed = 20261212;
        probe.setRandomSeed (seed);
        reference.setRandomSeed (seed);

        const auto prepare = [&] (double sampleRate)
        {
            product.prepareToPlay (sampleRate, longestBlock);
            reference.prepareToPlay (sampleRate, longestBlock);
        };

        prepare (row.sampleRate);

        const auto numSamples = (int) (row.sampleRate * row.seconds);
        const auto input = makeNoise (row.numChannels, numSamples, 7, 0.8f);
        auto fromProduct = input;
        auto fromReference = input;
        juce::MidiBuffer midi;

        auto nextChange = row.changes.begin();

        for (auto start = 0, block = 0; start < numSamples; ++block)
        {
            for (; nextChange != row.changes.end() && start >= nextChange->at; ++nextChange)
            {
                if (nextChange->reprepareAt > 0.0)
                    prepare (nextChange->reprepareAt);

                apply (product, nextChange->settings);
            }

            const auto length = juce::jmin (row.blockSizes[(size_t) block % row.blockSizes.size()], numSamples - start);
            juce::AudioBuffer<float> productBlock (fromProduct.getArrayOfWritePointers(), row.numChannels, start, length);
            juce::AudioBuffer<float> referenceBlock (fromReference.getArrayOfWritePointers(), row.numChannels, start, length);
            product.processBlock (productBlock, midi);
            reference.process (referenceBlock);
            start += length;
        }

        return pendrift::test::largestDifference (fromProduct, fromReference);
    }

    class ReferenceChain : public testing::TestWithParam<VectorMaths::Path> {};

    std::string nameOfPath (const testing::TestParamInfo<VectorMaths::Path>& path) { return VectorMathsProbe::nameOf (path.param); }
}

// Once for each vector path: the machine takes the widest it runs, and the narrower ones are what
// other machines take.
TEST_P (ReferenceChain, productMatchesThePlainChainSampleBySample)
{
    if (! VectorMaths::runsOn (GetParam()))
        GTEST_SKIP() << VectorMathsProbe::nameOf (GetParam()) << " does not run on this machine";

    const VectorMathsProbe path (GetParam());

    for (const auto& row : cases)
    {
        const auto difference = largestDifference (row);
        std::printf ("  %-46s max |difference| %.3g\n", row.name, (double) difference);
        EXPECT_LE (difference, ReferenceProcessor::tolerance) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPath, ReferenceChain, testing::ValuesIn (VectorMathsProbe::allPaths), nameOfPath);
