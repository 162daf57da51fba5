/*
 * Checks that the processor's block processing stays real-time and finite. A scoped watch counts
 * allocations, releases, locks and log lines. watchedBlocks feeds a prepared fixture with views
 * into one buffer and sums the counts block by block, and expectNone demands zero of each. The
 * tests sweep parameter combinations, blocks longer than prepared, extreme and randomly automated
 * settings at several rates, non-finite parameter values, and a NaN planted in the chain's memory
 * through the probe. Where exactness is required, outputs are compared with those of a twin
 * fixture.
 */
#include "helpers/PreparedProcessor.h"
#include "helpers/RealTimeWatch.h"

#include <gtest/gtest.h>
#include <mutex>

using pendrift::test::FixedPlayHead;
using pendrift::test::makeNoise;
using pendrift::test::PreparedProcessor;
using pendrift::test::RealTimeCounts;
using pendrift::test::ScopedRealTimeWatch;

namespace
{
    // Summed per block, so that one expectNone covers a whole run.
    RealTimeCounts& operator+= (RealTimeCounts& total, const RealTimeCounts& more)
    {
        total.allocations += more.allocations;
        total.releases += more.releases;
        total.locks += more.locks;
        total.logLines += more.logLines;
        return total;
    }

    struct WatchedRun
    {
        RealTimeCounts counts;
        juce::AudioBuffer<float> output;
    };

    WatchedRun watchedBlocks (PreparedProcessor& fixture, const juce::AudioBuffer<float>& input, std::initializer_list<int> blockSizes)
    {
        // The output starts as a copy of the input and is processed in place. Each block is a view
        // of its channels at offset start, so the run's output is the blocks joined end to end.
        // The sizes must sum to at most the input length, as 512 + 1 + 333 + 178 = 1024 does.
        WatchedRun run { {}, input };
        auto start = 0;

        for (const auto size : blockSizes)
        {
            juce::AudioBuffer<float> block (run.output.getArrayOfWritePointers(), run.output.getNumChannels(), start, size);
            start += size;

            // Only the process call falls within the watch, not the building of the view.
            const ScopedRealTimeWatch watch;
            fixture.process (block);
            run.counts += watch.counts();
        }

        return run;
    }

    void expectNone (const RealTimeCounts& counts)
    {
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.releases, 0);
        EXPECT_EQ (counts.locks, 0);
        EXPECT_EQ (counts.logLines, 0);
    }

    void setAllNormalised (PendriftAudioProcessor& processor, const std::function<float()>& value)
    {
        // value is called once per parameter, so a random source gives each parameter its own
        // value.
        for (const auto* id : ParamIDs::all)
            processor.apvts.getParameter (id)->setValueNotifyingHost (value());
    }
}

TEST (RealTime, watchSeesAllocationsLocksAndLogLines)
{
    const ScopedRealTimeWatch watch;

    // The buffer allocates, the mutex and the section lock once each, and one line is logged. Only
    // the log count is exact; the others are lower bounds.
    juce::AudioBuffer<float> buffer (2, 1000);
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    const juce::CriticalSection section;
    section.enter();
    section.exit();
    juce::Logger::writeToLog ("counted");

    const auto counts = watch.counts();
    EXPECT_GE (counts.allocations, 1);
    EXPECT_GE (counts.locks, 2);
    EXPECT_EQ (counts.logLines, 1);
}

TEST (RealTime, processBlockNeitherAllocatesNorLocksNorLogsInAnySetting)
{
    PreparedProcessor fixture { 48000.0, 512 };
    FixedPlayHead playHead { 128.0 };
    fixture.processor.setPlayHead (&playHead);
    const auto input = makeNoise (2, 1024, 12);

    // 5 × 3 × 3 × 8 = 360 combinations. switches packs three switches into bits: bit 0 is tempo
    // sync, bit 1 is mono safe, and bit 2 is delay 20 with feedback 50. For example, 5 means sync
    // on, mono safe off, delay and feedback on.
    for (auto voices = 0; voices < 5; ++voices)
        for (auto shape = 0; shape < 3; ++shape)
            for (auto distribution = 0; distribution < 3; ++distribution)
                for (auto switches = 0; switches < 8; ++switches)
                {
                    SCOPED_TRACE (testing::Message() << "voices " << voices << ", shape " << shape << ", distribution "
                                                     << distribution << ", switches " << switches);
                    fixture.set (ParamIDs::unisonVoices, (float) voices);
                    fixture.set (ParamIDs::wobbleShape, (float) shape);
                    fixture.set (ParamIDs::unisonDist, (float) distribution);
                    fixture.set (ParamIDs::wobbleSync, (float) (switches & 1));
                    fixture.set (ParamIDs::monoSafe, (float) ((switches >> 1) & 1));
                    fixture.set (ParamIDs::delay, (switches & 4) != 0 ? 20.0f : 0.0f);
                    fixture.set (ParamIDs::feedback, (switches & 4) != 0 ? 50.0f : 0.0f);
                    // Width climbs with the voices, from 100 at none to 180 at four.
                    fixture.set (ParamIDs::width, 100.0f + (float) voices * 20.0f);

                    // The first blocks after preparation are where lazily sized state would grow.
                    fixture.processor.prepareToPlay (48000.0, 512);
                    // Uneven sizes, a one-sample block among them, covering all 1024 samples of
                    // the noise.
                    expectNone (watchedBlocks (fixture, input, { 512, 1, 333, 178 }).counts);
                }

    // One channel, at another rate and prepared size.
    PreparedProcessor mono { 44100.0, 256, 1 };
    mono.set (ParamIDs::unisonVoices, 4);
    mono.set (ParamIDs::delay, 10.0f);
    expectNone (watchedBlocks (mono, makeNoise (1, 1024, 13), { 256, 256, 1, 255 }).counts);

    // The focus corners gliding all the time, under a play head whose tempo is no number.
    FixedPlayHead noNumber { std::numeric_limits<double>::quiet_NaN() };
    fixture.processor.setPlayHead (&noNumber);
    // Sync is on so that the play head's NaN tempo comes into play.
    fixture.set (ParamIDs::wobbleSync, 1.0f);
    fixture.processor.prepareToPlay (48000.0, 512);

    // Both focus parameters jump to one end and back four times, each jump followed by a watched
    // run.
    for (const auto end : { 1.0f, 0.0f, 1.0f, 0.0f })
    {
        for (const auto* id : { ParamIDs::focusLow, ParamIDs::focusHigh })
            fixture.processor.apvts.getParameter (id)->setValueNotifyingHost (end);

        expectNone (watchedBlocks (fixture, input, { 512, 1, 333, 178 }).counts);
    }
}

TEST (RealTime, blocksLongerThanPreparedSoundAsPreparedBlocksWithoutAllocating)
{
    // A host may send more samples than it announced: the output must be that of the same audio in
    // blocks of the announced size, the dry part included, with nothing allocated on the way.
    using Settings = std::vector<std::pair<const char*, float>>;

    const std::pair<const char*, Settings> rows[] = {
        { "defaults", {} },
        { "dry only", { { ParamIDs::mix, 0.0f }, { ParamIDs::monoSafe, 0.0f } } },
        { "every stage running", { { ParamIDs::delay, 15.0f }, { ParamIDs::feedback, 40.0f }, { ParamIDs::unisonVoices, 4.0f },
                                   { ParamIDs::unisonDist, 2.0f }, { ParamIDs::wobbleShape, 2.0f }, { ParamIDs::mix, 30.0f },
                                   { ParamIDs::monoSafe, 0.0f }, { ParamIDs::width, 150.0f } } },
    };

    // Blocks of 65, 512 and 8192 all exceed the prepared 64, and the input holds exactly their
    // 8,769 samples.
    constexpr int prepared = 64;
    const auto input = makeNoise (2, 65 + 512 + 8192, 22);

    for (const auto& [name, settings] : rows)
    {
        SCOPED_TRACE (name);
        PreparedProcessor longBlocks { 48000.0, prepared }, preparedBlocks { 48000.0, prepared };

        for (auto* fixture : { &longBlocks, &preparedBlocks })
        {
            for (const auto& [id, value] : settings)
                fixture->set (id, value);

            // Same settings, seed and settling, so the two fixtures differ only in how the input
            // is cut.
            fixture->prepareWithSeed (23);
            fixture->settle();
        }

        const auto watched = watchedBlocks (longBlocks, input, { 65, 512, 8192 });
        expectNone (watched.counts);

        // The reference, processed in blocks of the prepared 64 samples.
        const auto expected = preparedBlocks.run (input, prepared).output;
        EXPECT_LE (pendrift::test::largestDifference (watched.output, expected), 1.0e-6f);
        // Guards against both outputs being silent, which the difference check alone would pass.
        EXPECT_GT (expected.getMagnitude (0, input.getNumSamples()), 0.1f);
    }
}

TEST (RealTime, outputStaysFiniteAndBoundedAtExtremeAndRandomSettings)
{
    // Extreme settings in normalised terms; mono safe off at the top end lets width 200 act.
    enum Settings
    {
        minimum,
        maximum,
        maximumWithoutMonoSafe,
        randomlyAutomated
    };

    constexpr int maxBlockSize = 512;
    juce::Random random (14);

    // 5 rates × 2 channel counts × 4 settings × 2 inputs = 80 runs.
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto numChannels : { 2, 1 })
            for (const auto settings : { minimum, maximum, maximumWithoutMonoSafe, randomlyAutomated })
                for (const auto silent : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << rate << " Hz, " << numChannels << " channels, settings " << settings
                                                     << (silent ? ", silence" : ", noise"));
                    PreparedProcessor fixture { rate, maxBlockSize, numChannels };

                    if (settings != randomlyAutomated)
                        setAllNormalised (fixture.processor, [settings] { return settings == minimum ? 0.0f : 1.0f; });

                    if (settings == maximumWithoutMonoSafe)
                        fixture.set (ParamIDs::monoSafe, 0.0f);

                    // A quarter second: 5,512 samples at 22,050 Hz, 48,000 at 192 kHz.
                    const auto length = (int) (rate * 0.25);
                    auto signal = silent ? juce::AudioBuffer<float> (numChannels, length) : makeNoise (numChannels, length, 15);

                    if (silent)
                        signal.clear();

                    auto peak = 0.0f;

                    for (auto start = 0; start < length;)
                    {
                        // Random block sizes from 1 to 512; jmin trims the last block to what
                        // remains.
                        const auto size = juce::jmin (length - start, 1 + random.nextInt (maxBlockSize));

                        // Fresh random values for every parameter before each block.
                        if (settings == randomlyAutomated)
                            setAllNormalised (fixture.processor, [&random] { return random.nextFloat(); });

                        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), numChannels, start, size);
                        fixture.process (block);
                        start += size;

                        for (auto channel = 0; channel < numChannels; ++channel)
                            for (auto k = 0; k < size; ++k)
                            {
                                const auto sample = block.getSample (channel, k);
                                // ASSERT ends the case at the first non-finite sample.
                                ASSERT_TRUE (std::isfinite (sample));
                                peak = juce::jmax (peak, std::abs (sample));
                            }
                    }

                    // Full-scale noise through 80 % feedback and width 200 stays within a few
                    // times full scale; instability would grow without bound.
                    EXPECT_LT (peak, 32.0f);

                    if (silent)
                    {
                        // Silence in must come out as exact zeros at every setting, random ones
                        // included.
                        EXPECT_EQ (peak, 0.0f);
                    }
                }
}

TEST (RealTime, aParameterSetToNoFiniteNumberLeavesTheOutputFinite)
{
    // A host's automation reaches the parameters without the checks a restored state passes.
    for (const auto* id : ParamIDs::all)
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (testing::Message() << id << " = " << bad);
            PreparedProcessor fixture { 48000.0, 256 };
            fixture.processor.apvts.getParameter (id)->setValueNotifyingHost (bad);

            auto signal = makeNoise (2, 2048, 16);
            auto silentBlocks = 0;

            for (auto start = 0; start < signal.getNumSamples(); start += 256)
            {
                juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, 256);
                fixture.process (block);
                // A block counts as silent only if every sample of both channels is zero.
                silentBlocks += block.getMagnitude (0, 256) == 0.0f ? 1 : 0;
            }

            for (auto channel = 0; channel < 2; ++channel)
                for (auto k = 0; k < signal.getNumSamples(); ++k)
                    ASSERT_TRUE (std::isfinite (signal.getSample (channel, k)));

            // Some dry signal always comes through: a silent block would be the chain clearing
            // itself after a NaN, which the finite output alone would hide.
            EXPECT_EQ (silentBlocks, 0);
        }
}

TEST (RealTime, aNaNLeftInTheChainsMemorySilencesTheBlockItReachesAndNoMore)
{
    // A fault that the input stage cannot see: a NaN in a filter or a line. The block it reaches
    // the output in goes silent and the chain starts again from silence, without allocating or
    // locking; from the next block on, the output is that of a chain whose memory was cleared at
    // the same point. The pre-delay runs with feedback, which would keep a NaN in its line for good.
    using Memory = PendriftAudioProcessorProbe::Memory;
    // The fault is planted after block 4 of 40, each block 512 samples long.
    constexpr int blockSize = 512, numBlocks = 40, faultyBlock = 4;
    const auto input = makeNoise (2, blockSize * numBlocks, 24);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();

    // Returns a fresh copy of one input block, so each fixture processes its own copy.
    const auto blockOf = [&input] (int index)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (auto channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, index * blockSize, blockSize);

        return block;
    };

    const std::pair<Memory, int> rows[] = { { Memory::focusHighPass, 0 }, { Memory::focusLowPass, 1 },
                                            { Memory::preDelay, 1 }, { Memory::engineInput, 0 } };

    for (const auto& [memory, channel] : rows)
    {
        SCOPED_TRACE (testing::Message() << "memory " << (int) memory << ", channel " << channel);
        PreparedProcessor faulty { 48000.0, blockSize }, cleared { 48000.0, blockSize };

        // Both fixtures get the same settings, seed and first four blocks, so they hold the same
        // state when the NaN goes in.
        for (auto* fixture : { &faulty, &cleared })
        {
            fixture->set (ParamIDs::delay, 20.0f);
            fixture->set (ParamIDs::feedback, 60.0f);
            fixture->prepareWithSeed (25);
            fixture->settle();

            for (auto index = 0; index < faultyBlock; ++index)
            {
                auto block = blockOf (index);
                fixture->process (block);
            }
        }

        // Only the faulty chain gets the NaN, in the chosen memory and channel.
        faulty.probe.poison (memory, channel);
        RealTimeCounts counts;
        auto nonFinite = 0, silent = 0;
        auto largestAfterwards = 0.0f;

        // The two run side by side; once the faulty chain has gone silent, the other one's memory
        // is cleared too.
        for (auto index = faultyBlock; index < numBlocks; ++index)
        {
            auto expected = blockOf (index);
            // watchedBlocks processes its own copy of the block; cleared then processes expected
            // in place, turning it into the reference output.
            const auto watched = watchedBlocks (faulty, expected, { blockSize });
            cleared.process (expected);
            counts += watched.counts;
            nonFinite += pendrift::test::nonFiniteBlocks (watched.output, blockSize);

            // Counted only after the silent block, when both chains should be running from cleared
            // memory.
            if (silent > 0)
                largestAfterwards = juce::jmax (largestAfterwards, pendrift::test::largestDifference (watched.output, expected));

            // Exact zeros mark the silenced block. Clearing the twin's memory at that same block
            // makes the two outputs match exactly from then on.
            if (pendrift::test::largestDifference (watched.output, silence) == 0.0f)
            {
                ++silent;
                cleared.probe.clearSignalMemory();
            }
        }

        expectNone (counts);
        EXPECT_EQ (nonFinite, 0) << "of " << numBlocks - faultyBlock << " blocks";
        // Exactly one: a second silent block would mean the NaN survived the clearing.
        EXPECT_EQ (silent, 1);
        EXPECT_EQ (largestAfterwards, 0.0f);
    }
}
