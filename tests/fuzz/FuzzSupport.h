#pragma once

#include "helpers/ProcessorProbe.h"
#include "helpers/ScopedEnvironment.h"
#include "processor/PendriftAudioProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace pendrift::fuzz
{
    /** Swallows the preset manager's log lines, which would otherwise flood stderr on every input. */
    struct SilentLogger : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    /** HOME for the run: a new folder of a fixed name in the working directory (tests/fuzz/run-fuzzer
        gives each target one of its own). A random name would differ from run to run, and with it
        what the run's comparisons of paths record, which steers libFuzzer's mutations. */
    class WorkingDirectoryHome
    {
    public:
        WorkingDirectoryHome()
        {
            std::filesystem::remove_all (folder);
            std::filesystem::create_directories (folder);
            home.emplace ("HOME", folder.string());
        }

        ~WorkingDirectoryHome()
        {
            home.reset();
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }

    private:
        const std::filesystem::path folder = std::filesystem::current_path() / "pendrift-fuzz-home";
        std::optional<test::ScopedEnvironment> home;
    };

    /** One processor for the whole run, in a home folder of its own, with JUCE initialised as a host
        would have it. Function statics so that they are destroyed before the leak check at exit. */
    struct Environment
    {
        Environment() { juce::Logger::setCurrentLogger (&logger); }
        ~Environment() { juce::Logger::setCurrentLogger (nullptr); }

        /** Puts the processor back as it was new, before each input: every parameter at its default,
            the parameter tree and the preset name as they were, and the chain, when it plays, prepared
            afresh with its random numbers drawn from a fixed seed. So no input depends on the ones
            before it: a run tries the same inputs every time, and an input that failed fails again
            on its own, from its artefact. (A new processor for each input would write the factory
            files again, under temporary names that JUCE draws at random.) */
        PendriftAudioProcessor& freshProcessor (std::optional<int> blockSizeToPrepare = {})
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (parameter->getDefaultValue());

            processor.apvts.replaceState (initialState.createCopy());
            processor.presetManager.setCurrentPresetName ("Default");
            PendriftAudioProcessorProbe (processor).setRandomSeed (randomSeed);

            if (blockSizeToPrepare.has_value())
                processor.prepareToPlay (sampleRate, *blockSizeToPrepare);

            return processor;
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr juce::int64 randomSeed = 1;

        WorkingDirectoryHome home;
        juce::ScopedJuceInitialiser_GUI juce;
        SilentLogger logger;
        PendriftAudioProcessor processor;
        const juce::ValueTree initialState = processor.apvts.copyState();
    };

    inline Environment& environment()
    {
        static Environment instance;
        return instance;
    }

    /** What a refused input must leave untouched: the parameter tree, every parameter's value and
        the current preset name. */
    inline juce::String snapshot (PendriftAudioProcessor& processor)
    {
        juce::String text;

        for (auto* parameter : processor.getParameters())
            text << juce::String (parameter->getValue(), 9) << ' ';

        return text + processor.apvts.copyState().toXmlString() + processor.presetManager.getCurrentPresetName();
    }

    /** What the signal chain and the page take from the state: every plain value and the preset name. */
    inline juce::String restoredSettings (PendriftAudioProcessor& processor)
    {
        juce::String text;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                text << juce::String (processor.apvts.getRawParameterValue (ranged->getParameterID())->load(), 9) << ' ';

        return text + processor.presetManager.getCurrentPresetName();
    }

    /** Runs work on a stack that holds a guard's depth many times over but not the thousands of
        levels that an input can nest (the main thread's 8 MB holds those), so a reader that goes
        deeper than its guard counted overflows here. One thread for the whole run: starting one for
        each input would take longer than the input. */
    class SmallStack : private juce::Thread
    {
    public:
        SmallStack() : juce::Thread ("small stack", stackBytes) { startThread(); }

        ~SmallStack() override
        {
            signalThreadShouldExit();
            workReady.signal();
            stopThread (-1);
        }

        void call (std::function<void()> workToDo)
        {
            work = std::move (workToDo);
            workReady.signal();
            workDone.wait (-1);
        }

    private:
        void run() override
        {
            while (workReady.wait (-1) && ! threadShouldExit())
            {
                work();
                workDone.signal();
            }
        }

        static constexpr size_t stackBytes = 256 * 1024;
        std::function<void()> work;
        juce::WaitableEvent workReady, workDone;
    };

    inline void onSmallStack (std::function<void()> work)
    {
        static SmallStack stack;
        stack.call (std::move (work));
    }

    /** The random choices of a text generator, drawn from the seed libFuzzer gives a mutation. */
    class Choices
    {
    public:
        explicit Choices (unsigned int seed) : random (seed) {}

        size_t below (size_t n) { return (size_t) random() % n; }
        bool chance (int percent) { return (int) below (100) < percent; }
        std::string_view oneOf (std::initializer_list<std::string_view> tokens) { return *(tokens.begin() + below (tokens.size())); }

    private:
        std::minstd_rand random;
    };

    /** A structure-aware mutation: libFuzzer's own, or a text the generator builds from a reader's
        tokens, either in place of the input or put into it somewhere (in place of a few bytes, or
        of everything after that point). So shapes made of several tokens (a minus, a quote, then a
        comma) come up within thousands of inputs rather than after millions of random bytes. */
    template <typename Generator>
    size_t mutateWithGenerated (uint8_t* data, size_t size, size_t maxSize, unsigned int seed, Generator&& generate)
    {
        Choices choices (seed);
        const auto way = choices.below (4);

        if (way == 0)
            return LLVMFuzzerMutate (data, size, maxSize);

        std::string text (reinterpret_cast<const char*> (data), size);
        const auto generated = generate (choices);

        if (way == 1)
        {
            text = generated;
        }
        else
        {
            const auto at = choices.below (text.size() + 1);
            const auto replaced = way == 2 ? text.size() - at : juce::jmin (choices.below (5), text.size() - at);
            text.replace (at, replaced, generated);
        }

        text.resize (juce::jmin (text.size(), maxSize));
        std::memcpy (data, text.data(), text.size());
        return text.size();
    }

    [[noreturn]] inline void fail (const char* what)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
