// Real-time factor (seconds of audio processed per second of CPU time on one core) of the signal
// chain and its peers at 48 kHz, stereo, on the same noise, in one run: the plug-in's processBlock,
// the straightforward reference chain that the tests keep, JUCE's chorus, and Calf MultiChorus (an
// LV2 plug-in, loaded through JUCE's LV2 hosting). The contenders take turns repetition by repetition,
// so that whatever else the machine is doing hits them alike; the table shows medians. The cost
// ratios against Calf and the speed-up over the reference are medians of the ratios within each
// repetition.
//
// "--quick" runs a fraction of a second of audio, enough to show that everything runs: the smoke run
// that scripts/test makes, which fails when a peer is missing (scripts/test installs them all). A full
// run goes on without a missing peer and says so. Either run fails when the plug-in's output is not
// finite or strays from the reference's on the same audio.

#include "Lv2PluginLoader.h"
#include "Median.h"
#include "helpers/PreparedProcessor.h"
#include "helpers/ReferenceProcessor.h"
#include "helpers/TemporaryHome.h"
#include "processor/ParamIDs.h"
#include "processor/PendriftAudioProcessor.h"

#include <cstdio>
#include <ctime>
#include <juce_events/juce_events.h>

using pendrift::bench::median;
using pendrift::test::largestDifference;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    constexpr int blockSizes[] = { 1024, 64 };
    constexpr double hostTempo = 120.0;
    constexpr auto calfUri = "http://calf.sourceforge.net/plugins/MultiChorus";

    /** The plug-in and the reference draw the same random numbers. */
    constexpr juce::int64 randomSeed = 20261212;

    /** Where the heavy setting puts every parameter it does not name, as a share of the range. */
    constexpr float heavyShareOfRange = 0.3f;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    /** The settings timed: the heavy one, the defaults, and the heavy one with both focus corners
        automated between their ends every block, so that they glide all the time. */
    enum class Setting
    {
        heavy,
        defaults,
        cornersMoving
    };

    const char* nameOf (Setting setting)
    {
        return setting == Setting::heavy ? "heavy" : setting == Setting::defaults ? "default" : "moving";
    }

    /** One thing being timed: made ready for a setting and block size outside the timed part, then
        fed blocks. */
    struct Contender
    {
        virtual ~Contender() = default;
        virtual void prepare (Setting setting, int blockSize) = 0;
        virtual void process (juce::AudioBuffer<float>& block) = 0;
    };

    /** A column of the table: a contender, or the reason it is missing from this run. */
    struct Entry
    {
        const char* name;
        std::unique_ptr<Contender> contender;
        juce::String missing;
    };

    //==============================================================================
    /** 7 voices, sync on (the play head gives a tempo), mono safe off, width 150 %, and every other
        parameter at 30 % of its range (choices: the index nearest 30 % of the way). */
    void applyHeavySetting (pendrift::test::PreparedProcessor& chain)
    {
        for (const auto* id : ParamIDs::all)
        {
            const auto& range = chain.processor.apvts.getParameter (id)->getNormalisableRange();
            chain.set (id, range.start + heavyShareOfRange * (range.end - range.start));
        }

        chain.set (ParamIDs::unisonVoices, 4.0f); // "7"
        chain.set (ParamIDs::wobbleSync, 1.0f);
        chain.set (ParamIDs::monoSafe, 0.0f);
        chain.set (ParamIDs::width, 150.0f);
    }

    juce::String describeSettings (const juce::AudioProcessor& processor)
    {
        juce::StringArray settings;

        for (auto* parameter : processor.getParameters())
            settings.add (parameter->getName (32) + " " + parameter->getCurrentValueAsText() + parameter->getLabel());

        return settings.joinIntoString (", ");
    }

    /** The plug-in's processBlock, as a host with a play head and automation calls it; a new
        processor per setting. */
    struct Product : Contender
    {
        void prepare (Setting setting, int blockSize) override
        {
            chain = std::make_unique<pendrift::test::PreparedProcessor> (sampleRate, blockSize);
            chain->processor.setPlayHead (&playHead);
            chain->probe.setRandomSeed (randomSeed);
            chain->processor.prepareToPlay (sampleRate, blockSize);
            cornersMove = setting == Setting::cornersMoving;
            blocks = 0;
            corners = { chain->processor.apvts.getParameter (ParamIDs::focusLow), chain->processor.apvts.getParameter (ParamIDs::focusHigh) };

            if (setting != Setting::defaults)
                applyHeavySetting (*chain);
        }

        void process (juce::AudioBuffer<float>& block) override
        {
            automate();
            chain->process (block);
        }

        /** The host's automation before a block: the corners at the other ends from the last. */
        void automate()
        {
            if (! cornersMove)
                return;

            const auto end = (float) (blocks++ % 2);

            for (auto* corner : corners)
                corner->setValueNotifyingHost (end);
        }

        pendrift::test::FixedPlayHead playHead { hostTempo };
        std::unique_ptr<pendrift::test::PreparedProcessor> chain;
        bool cornersMove = false;
        int blocks = 0;

        /** Looked up once, as a host holds on to the parameters it automates. */
        std::array<juce::RangedAudioParameter*, 2> corners {};
    };

    /** The plain chain that the tests compare the product with, reading the same settings and play
        head from a processor of its own. */
    struct Reference : Product
    {
        void prepare (Setting setting, int blockSize) override
        {
            Product::prepare (setting, blockSize);
            reference = std::make_unique<ReferenceProcessor> (chain->processor);
            reference->setRandomSeed (randomSeed);
            reference->prepareToPlay (sampleRate, blockSize);
        }

        void process (juce::AudioBuffer<float>& block) override
        {
            automate();
            reference->process (block);
        }

        std::unique_ptr<ReferenceProcessor> reference;
    };

    /** JUCE's chorus at its defaults in both settings: it has no voices to add, and its cost does
        not depend on its settings. */
    struct JuceChorus : Contender
    {
        void prepare (Setting, int blockSize) override
        {
            chorus.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
            chorus.reset();
        }

        void process (juce::AudioBuffer<float>& block) override
        {
            juce::dsp::AudioBlock<float> audio (block);
            chorus.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }

        juce::dsp::Chorus<float> chorus;
    };

    /** Calf MultiChorus has no factory presets: its default is every port at its default, its heavy
        setting (also beside the moving corners) the most voices and the deepest modulation it
        offers, the rest as by default. */
    struct CalfMultiChorus : Contender
    {
        explicit CalfMultiChorus (std::unique_ptr<juce::AudioPluginInstance> instance)
            : calf (std::move (instance))
        {
        }

        void prepare (Setting setting, int blockSize) override
        {
            const auto heavy = setting != Setting::defaults;

            for (auto* parameter : calf->getParameters())
            {
                const auto name = parameter->getName (64);
                parameter->setValue (heavy && (name == "Voices" || name == "Mod Depth") ? 1.0f : parameter->getDefaultValue());
            }

            calf->releaseResources();
            calf->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
            calf->prepareToPlay (sampleRate, blockSize);
        }

        void process (juce::AudioBuffer<float>& block) override
        {
            midi.clear();
            calf->processBlock (block, midi);
        }

        std::unique_ptr<juce::AudioPluginInstance> calf;
        juce::MidiBuffer midi;
    };

    Entry loadCalfMultiChorus()
    {
        auto loaded = Lv2PluginLoader::load (calfUri, sampleRate, blockSizes[0]);

        if (loaded.instance == nullptr)
            return { "Calf MultiChorus", nullptr, loaded.error + " (Debian package calf-plugins)" };

        return { "Calf MultiChorus", std::make_unique<CalfMultiChorus> (std::move (loaded.instance)), {} };
    }

    //==============================================================================
    /** Seconds of audio per second of this thread's CPU time, for one pass over a fresh copy of the
        signal block by block; the copy is made outside the timed part. */
    double realTimeFactor (Contender& contender, const juce::AudioBuffer<float>& signal,
                           juce::AudioBuffer<float>& work, int blockSize)
    {
        work.makeCopyOf (signal, true);
        const auto started = threadCpuSeconds();

        for (auto start = 0; start + blockSize <= work.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), numChannels, start, blockSize);
            contender.process (block);
        }

        const auto elapsed = juce::jmax (threadCpuSeconds() - started, 1.0e-9);
        return (double) signal.getNumSamples() / sampleRate / elapsed;
    }

    /** The median of a contender's cost over the peer's, compared repetition by repetition; nothing
        when either was missing. */
    std::optional<double> medianCostRatio (const std::vector<double>& contender, const std::vector<double>& peer)
    {
        if (contender.empty() || peer.empty())
            return std::nullopt;

        std::vector<double> ratios;

        for (size_t run = 0; run < contender.size(); ++run)
            ratios.push_back (peer[run] / contender[run]);

        return median (ratios);
    }

    juce::String cell (std::optional<double> value, const char* format)
    {
        return value ? juce::String::formatted (format, *value) : juce::String ("-");
    }
}

int main (int argc, char** argv)
{
    const auto quick = argc > 1 && juce::String (argv[1]) == "--quick";
    const auto seconds = quick ? 0.2 : 10.0;
    const auto repetitions = quick ? 3 : 9;

    // Every processor writes its factory presets into the home folder.
    const pendrift::test::TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::ScopedNoDenormals noDenormals; // as a host sets them around every plug-in

    Entry entries[] = { { "Pendrift", std::make_unique<Product>(), {} },
                        { "reference", std::make_unique<Reference>(), {} },
                        { "juce Chorus", std::make_unique<JuceChorus>(), {} },
                        loadCalfMultiChorus() };
    constexpr size_t product = 0, reference = 1, calf = 3;

    {
        pendrift::test::PreparedProcessor heavy (sampleRate, blockSizes[0]);
        applyHeavySetting (heavy);
        std::printf ("Pendrift heavy: %s; play head at %.0f BPM\n", describeSettings (heavy.processor).toRawUTF8(), hostTempo);
        std::printf ("Pendrift default: every parameter at its default\n");
        std::printf ("Pendrift moving: heavy, with Focus Low and Focus High automated between their ends every block\n");
        std::printf ("juce Chorus: its defaults (rate 1 Hz, depth 0.25, centre delay 7 ms, feedback 0, mix 0.5) in both settings\n");
        std::printf ("Calf MultiChorus (%s): default = every port at its default (it has no presets); "
                     "heavy = Voices 8 and Mod Depth 10 ms (their maxima), the rest at defaults\n", calfUri);

        auto anyMissing = false;

        for (const auto& entry : entries)
        {
            if (entry.contender == nullptr)
            {
                std::printf ("skipped %s: %s\n", entry.name, entry.missing.toRawUTF8());
                anyMissing = true;
            }
        }

        if (quick && anyMissing)
            return 1;
    }

    const auto signal = pendrift::test::makeNoise (numChannels, (int) (sampleRate * seconds), 1, 0.5f);
    juce::AudioBuffer<float> work (numChannels, signal.getNumSamples());

    auto worstDifference = 0.0f;

    std::printf ("\nReal-time factor at 48 kHz, stereo, %.1f s of noise per repetition, median of %d interleaved repetitions\n", seconds, repetitions);
    std::printf ("%-6s %-8s", "block", "setting");

    for (const auto& entry : entries)
        std::printf (" %17s", entry.name);

    std::printf (" %15s %16s %9s\n", "Pendrift/Calf", "reference/Calf", "speed-up");

    for (const auto blockSize : blockSizes)
    {
        for (const auto setting : { Setting::heavy, Setting::defaults, Setting::cornersMoving })
        {
            // A first, untimed pass warms the caches and lets every contender settle into the setting;
            // the plug-in's output of it is held against the reference's.
            juce::AudioBuffer<float> productOutput;

            for (size_t i = 0; i < std::size (entries); ++i)
            {
                if (entries[i].contender != nullptr)
                {
                    entries[i].contender->prepare (setting, blockSize);
                    realTimeFactor (*entries[i].contender, signal, work, blockSize);

                    if (i == product)
                        productOutput.makeCopyOf (work);
                    else if (i == reference)
                        worstDifference = juce::jmax (worstDifference, largestDifference (productOutput, work));
                }
            }

            std::vector<double> factors[std::size (entries)];

            for (auto run = 0; run < repetitions; ++run)
                for (size_t i = 0; i < std::size (entries); ++i)
                    if (entries[i].contender != nullptr)
                        factors[i].push_back (realTimeFactor (*entries[i].contender, signal, work, blockSize));

            std::printf ("%-6d %-8s", blockSize, nameOf (setting));

            for (const auto& contenderFactors : factors)
            {
                const auto factor = contenderFactors.empty() ? std::nullopt : std::optional (median (contenderFactors));
                std::printf (" %17s", cell (factor, "%.1fx").toRawUTF8());
            }

            std::printf (" %15s %16s %9s\n", cell (medianCostRatio (factors[product], factors[calf]), "%.3f").toRawUTF8(),
                         cell (medianCostRatio (factors[reference], factors[calf]), "%.3f").toRawUTF8(),
                         cell (medianCostRatio (factors[reference], factors[product]), "%.2fx").toRawUTF8());
        }
    }

    std::printf ("x/Calf: x's CPU time over Calf MultiChorus's for the same audio (below 1: x costs less); "
                 "speed-up: the reference's CPU time over Pendrift's\n");

    const auto agrees = worstDifference <= ReferenceProcessor::tolerance;
    std::printf ("Pendrift against the reference: largest difference %.3g (%s)\n", (double) worstDifference,
                 agrees ? "agrees" : std::isfinite (worstDifference) ? "DISAGREES" : "NOT FINITE");
    return agrees ? 0 : 1;
}
