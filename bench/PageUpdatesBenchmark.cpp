// What host automation costs the editor's page: the built plug-in (the test copy of the bundle,
// whose helper lets a program read the page) with its editor open under X, every parameter set on
// every 64-sample block at 48 kHz, in three phases: values moving with the editor showing, values
// moving with the host's window hidden behind JUCE's back (as some hosts hide a closed plug-in
// window), and steady values, set again on every block, with the editor showing again.
//
// Run it under an X display:
// build/test/PendriftPageUpdatesBenchmark_artefacts/Release/PendriftPageUpdatesBenchmark [seconds per phase] [block size]

#include "e2e/HostedEditor.h"
#include "helpers/MessageLoop.h"
#include "helpers/ProcessTable.h"
#include "helpers/TemporaryHome.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace pendrift::test;

namespace
{
    constexpr auto sampleRate = 48000.0;
    int blockSize = 64;

    // Counts, inside the page, the events the plug-in sends and the scripts they come in: the
    // events of one script run before the page's next microtask.
    constexpr auto installCounter = R"(
        const backend = window.__JUCE__.backend;
        if (window.__updates === undefined) {
            window.__updates = { events: 0, scripts: 0 };
            const emit = backend.emitByBackend.bind (backend);
            let inScript = false;
            backend.emitByBackend = (id, json) => {
                ++window.__updates.events;
                if (! inScript) {
                    inScript = true;
                    queueMicrotask (() => { inScript = false; ++window.__updates.scripts; });
                }
                return emit (id, json);
            };
        }
        return true;)";

    /** CPU time a process has used so far, in seconds. */
    double cpuSeconds (pid_t process)
    {
        std::ifstream file ("/proc/" + std::to_string (process) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        const auto afterName = text.rfind (')');

        if (afterName == std::string::npos)
            return 0.0;

        // Fields after the name, from the third (state) on: utime and stime are the 14th and 15th.
        std::istringstream fields (text.substr (afterName + 2));
        std::string field;
        unsigned long long user = 0, system = 0;

        for (auto index = 3; fields >> field; ++index)
        {
            if (index == 14)
                user = std::stoull (field);
            else if (index == 15)
                system = std::stoull (field);
        }

        return (double) (user + system) / (double) sysconf (_SC_CLK_TCK);
    }

    double megabytes (long long bytes) { return (double) bytes / (1024.0 * 1024.0); }

    /** Plays blocks on a thread of its own at the pace of real time, setting every parameter
        before each block, as a host's automation does. */
    class AutomationPlayer
    {
    public:
        explicit AutomationPlayer (juce::AudioPluginInstance& pluginToUse) : plugin (pluginToUse)
        {
            for (auto* parameter : plugin.getParameters())
                if (parameter->getName (100) != "Bypass")
                    parameters.push_back (parameter);

            plugin.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~AutomationPlayer()
        {
            stop = true;
            thread.join();
            plugin.releaseResources();
        }

        std::atomic<bool> moving { true };
        size_t parameterCount() const { return parameters.size(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();
            std::vector<float> steady (parameters.size(), 0.0f);

            for (long long block = 0; ! stop; ++block)
            {
                const auto seconds = (double) block * blockSize / sampleRate;

                for (size_t i = 0; i < parameters.size(); ++i)
                {
                    // A slow sweep of its own for each parameter, then held where it was.
                    if (moving)
                        steady[i] = (float) (0.5 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * (0.2 * seconds + (double) i / (double) parameters.size())));

                    parameters[i]->setValue (steady[i]);
                }

                buffer.clear();
                plugin.processBlock (buffer, midi);

                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        }

        juce::AudioPluginInstance& plugin;
        std::vector<juce::AudioProcessorParameter*> parameters;
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    struct Sample
    {
        double wallSeconds, helperCpu, webCpu, hostCpu;
        long long helperMemory, webMemory;
        juce::var page;
    };
}

int main (int argc, char** argv)
{
    const auto phaseSeconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 60;
    blockSize = argc > 2 ? std::max (16, std::atoi (argv[2])) : blockSize;

    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryHome home;

    const auto socketFolder = makeScriptSocketFolder();

    if (socketFolder.empty())
        return 1;

    auto status = 0;

    {
        HostedEditor host;

        if (! host.open() || ! host.run (installCounter).succeeded)
        {
            std::printf ("The editor's page did not open\n");
            std::filesystem::remove_all (socketFolder);
            return 1;
        }

        const auto helper = host.helperProcess();
        const auto web = ProcessTable::webProcessOf (helper);
        AutomationPlayer player (host.plugin());

        const auto sample = [&]
        {
            return Sample { juce::Time::getMillisecondCounterHiRes() / 1000.0,
                            cpuSeconds (helper), cpuSeconds (web), cpuSeconds (getpid()),
                            ProcessTable::proportionalBytes (helper), ProcessTable::proportionalBytes (web),
                            host.run ("return window.__updates;").value };
        };

        std::printf ("%zu parameters set on every %d-sample block at %.0f Hz (%.0f blocks a second), %d s per phase\n",
                     player.parameterCount(), blockSize, sampleRate, sampleRate / blockSize, phaseSeconds);
        std::printf ("%-34s %9s %9s %8s %8s %8s %21s %21s\n", "phase", "events/s", "scripts/s", "helper", "web", "host",
                     "helper PSS start-end", "web PSS start-end");

        const auto report = [] (const char* phase, const Sample& a, const Sample& b)
        {
            const auto seconds = b.wallSeconds - a.wallSeconds;
            const auto rate = [&] (const char* key) { return ((double) b.page[key] - (double) a.page[key]) / seconds; };
            const auto cpu = [&] (double Sample::*field) { return 100.0 * (b.*field - a.*field) / seconds; };

            std::printf ("%-34s %9.1f %9.1f %7.1f%% %7.1f%% %7.1f%% %9.1f-%6.1f MB %9.1f-%6.1f MB\n", phase, rate ("events"), rate ("scripts"),
                         cpu (&Sample::helperCpu), cpu (&Sample::webCpu), cpu (&Sample::hostCpu),
                         megabytes (a.helperMemory), megabytes (b.helperMemory), megabytes (a.webMemory), megabytes (b.webMemory));
            std::fflush (stdout);
        };

        // Each phase lets the page settle under its new load before measuring.
        const auto measure = [&] (const char* phase, int settleMs)
        {
            runMessageLoopFor (settleMs);
            const auto start = sample();
            runMessageLoopFor (phaseSeconds * 1000);
            const auto end = sample();
            report (phase, start, end);

            if (start.page.isVoid() || end.page.isVoid())
                status = 1;
        };

        measure ("moving values, editor showing", 2000);

        setWindowMapped (host.window(), false);
        measure ("moving values, host window hidden", 1000);

        player.moving = false;
        setWindowMapped (host.window(), true);
        measure ("steady values, editor showing", 1000);
    }

    std::filesystem::remove_all (socketFolder);
    return status;
}
