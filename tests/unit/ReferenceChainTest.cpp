#include "helpers/PreparedProcessor.h"
#include "helpers/ReferenceProcessor.h"

#include <gtest/gtest.h>

using pendrift::test::FixedPlayHead;
using pendrift::test::makeNoise;

namespace
{
    using Settings = std::vector<std::pair<const char*, float>>;

    constexpr float tolerance = 1.0e-6f;
    constexpr int longestBlock = 4096;

    /** One run of the product's chain and the plain one side by side. Settings are plain values
        set before the first block; `later` is set once `changeAt` samples have been processed, and
        `reprepare` prepares both chains again at that point. */
    struct Case
    {
        const char* name;
        double sampleRate = 48000.0;
        Settings settings;
        std::vector<int> blockSizes { 512 };
        Settings later {};
        int changeAt = -1;
        bool reprepare = false;
        std::optional<double> tempo {};
        const char* preset = nullptr;
        int numChannels = 2;

        /** The plain chain's pre-delay line is one sample shorter, so with no delay its repeats
            come a sample early: the chains agree up to this sample of the output and not after. */
        int agreesUntil = -1;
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

    Settings sevenVoices (float distribution, float shape)
    {
        return { { ParamIDs::unisonVoices, 4.0f }, { ParamIDs::unisonDist, distribution }, { ParamIDs::wobbleShape, shape },
                 { ParamIDs::unisonDetune, 50.0f }, { ParamIDs::unisonSpread, 100.0f }, { ParamIDs::wobbleDepth, 100.0f },
                 { ParamIDs::wobbleEra, 0.0f }, { ParamIDs::wobbleRate, 7.3f }, { ParamIDs::monoSafe, 0.0f },
                 { ParamIDs::width, 180.0f }, { ParamIDs::mix, 100.0f } };
    }

    const std::vector<Case> cases {
        { "factoryDefault", 48000.0, {}, { 512 }, {}, -1, false, {}, "Default" },
        { "factory70sTapeWobble", 48000.0, {}, { 512 }, {}, -1, false, {}, "70s Tape Wobble" },
        { "factoryCassetteLoFi", 48000.0, {}, { 512 }, {}, -1, false, {}, "Cassette Lo-Fi" },
        { "factoryHybridWobbleUnison", 48000.0, {}, { 512 }, {}, -1, false, {}, "Hybrid Wobble Unison" },
        { "factorySupersawSynth", 48000.0, {}, { 512 }, {}, -1, false, {}, "Supersaw Synth" },
        { "factoryThickVocals", 48000.0, {}, { 512 }, {}, -1, false, {}, "Thick Vocals" },
        { "sevenLinearSine", 48000.0, sevenVoices (0.0f, 0.0f) },
        { "sevenExpTriangle", 48000.0, sevenVoices (1.0f, 1.0f) },
        { "sevenRandomRandom", 48000.0, sevenVoices (2.0f, 2.0f) },
        { "syncWithPlayHead", 48000.0, { { ParamIDs::wobbleSync, 1.0f }, { ParamIDs::wobbleRate, 3.0f }, { ParamIDs::wobbleDepth, 80.0f } },
          { 512 }, {}, -1, false, 137.0 },
        { "syncWithoutTempo", 48000.0, { { ParamIDs::wobbleSync, 1.0f }, { ParamIDs::wobbleRate, 7.0f } } },
        { "preDelayWithFeedback", 48000.0, { { ParamIDs::delay, 20.0f }, { ParamIDs::feedback, 70.0f }, { ParamIDs::monoSafe, 0.0f } } },
        { "preDelayRampingUp", 48000.0, {}, { 256 }, { { ParamIDs::delay, 37.3f }, { ParamIDs::feedback, 40.0f } }, 4000 },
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
          { { ParamIDs::blend, 0.9f }, { ParamIDs::width, 40.0f }, { ParamIDs::unisonVoices, 1.0f }, { ParamIDs::wobbleShape, 0.0f },
            { ParamIDs::delay, 3.0f }, { ParamIDs::feedback, 0.0f }, { ParamIDs::mix, 80.0f }, { ParamIDs::monoSafe, 1.0f },
            { ParamIDs::focusHigh, 2000.0f }, { ParamIDs::unisonDetune, 40.0f }, { ParamIDs::wobbleSync, 0.0f } },
          9000 },
        { "reprepared", 48000.0, heavy, { 512 }, { { ParamIDs::unisonDist, 2.0f }, { ParamIDs::wobbleShape, 2.0f } }, 10240, true },
        { "mono", 48000.0, heavy, { 512 }, {}, -1, false, 120.0, nullptr, 1 },
        { "threeChannels", 48000.0, heavy, { 512 }, {}, -1, false, 120.0, nullptr, 3 },
        // The first block is skipped by the gate, the first repeat comes 2401 or 2402 samples into
        // the line and then passes the engines' 50 ms.
        { "noPreDelayWithFeedbackRepeatsAtTheLineLength", 48000.0, { { ParamIDs::feedback, 50.0f }, { ParamIDs::monoSafe, 0.0f } },
          { 512 }, {}, -1, false, {}, nullptr, 2, 512 + 2401 + 2300 },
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

    struct Difference
    {
        float overall = 0.0f, beforeAgreementEnds = 0.0f;
    };

    /** The largest difference between the two chains' outputs over the case's whole run. */
    Difference largestDifference (const Case& row)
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

        const auto prepare = [&]
        {
            product.prepareToPlay (row.sampleRate, longestBlock);
            reference.prepareToPlay (row.sampleRate, longestBlock);
        };

        prepare();

        const auto numSamples = (int) (row.sampleRate * 0.6);
        const auto input = makeNoise (row.numChannels, numSamples, 7, 0.8f);
        auto fromProduct = input;
        auto fromReference = input;
        juce::MidiBuffer midi;

        auto changed = false;

        for (auto start = 0, block = 0; start < numSamples; ++block)
        {
            if (! changed && row.changeAt >= 0 && start >= row.changeAt)
            {
                if (row.reprepare)
                    prepare();

                apply (product, row.later);
                changed = true;
            }

            const auto length = juce::jmin (row.blockSizes[(size_t) block % row.blockSizes.size()], numSamples - start);
            juce::AudioBuffer<float> productBlock (fromProduct.getArrayOfWritePointers(), row.numChannels, start, length);
            juce::AudioBuffer<float> referenceBlock (fromReference.getArrayOfWritePointers(), row.numChannels, start, length);
            product.processBlock (productBlock, midi);
            reference.process (referenceBlock);
            start += length;
        }

        Difference largest;

        for (auto channel = 0; channel < row.numChannels; ++channel)
            for (auto k = 0; k < numSamples; ++k)
            {
                const auto difference = std::abs (fromProduct.getSample (channel, k) - fromReference.getSample (channel, k));
                largest.overall = juce::jmax (largest.overall, difference);

                if (k < row.agreesUntil)
                    largest.beforeAgreementEnds = juce::jmax (largest.beforeAgreementEnds, difference);
            }

        return largest;
    }
}

TEST (ReferenceChain, productMatchesThePlainChainSampleBySample)
{
    for (const auto& row : cases)
    {
        const auto difference = largestDifference (row);
        std::printf ("  %-46s max |difference| %.3g\n", row.name, (double) difference.overall);

        if (row.agreesUntil < 0)
        {
            EXPECT_LE (difference.overall, tolerance) << row.name;
        }
        else
        {
            std::printf ("  %-46s before sample %d: %.3g\n", "", row.agreesUntil, (double) difference.beforeAgreementEnds);
            EXPECT_LE (difference.beforeAgreementEnds, tolerance) << row.name;
            EXPECT_GT (difference.overall, 0.01f) << row.name;
        }
    }
}
