// Prints how fast the browser engine shows a page and how much memory its processes take with one
// page open. Run it under an X display: build/test/PendriftEngineBenchmark

#include "Median.h"
#include "helpers/MessageLoop.h"
#include "helpers/ProcessTable.h"
#include "helpers/TestPageClient.h"
#include "webview/HelperBrowserEngine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using pendrift::bench::median;
using pendrift::test::ProcessTable;
using pendrift::test::runMessageLoopFor;
using pendrift::test::runMessageLoopUntil;
using pendrift::test::TestPageClient;
using pendrift::webview::HelperBrowserEngine;

namespace
{
    // Each run makes one fresh engine and navigates it twice, so each list ends with seven timings
    // and the median is the fourth smallest.
    constexpr auto runs = 7;
    constexpr auto timeoutMs = 15000;

    // The client is declared before the engine, so it is built before the engine is handed it and
    // is destroyed only after the engine.
    struct OpenPage
    {
        TestPageClient client;
        std::unique_ptr<HelperBrowserEngine> engine;

        explicit OpenPage (juce::Component& window)
            : engine (std::make_unique<HelperBrowserEngine> (client, TestPageClient::settings()))
        {
            // The view is put into the window and sized to fill it (600 by 480), so the page is
            // laid out in a real on-screen window.
            window.addAndMakeVisible (engine->getViewComponent());
            engine->getViewComponent()->setBounds (window.getLocalBounds());
        }

        /** Milliseconds from goToURL to the page's first message, or a negative number on a timeout. */
        double navigate()
        {
            // Clearing first makes the wait below see only messages from this navigation; without
            // it, the second call on the same engine would return at once.
            client.messages.clear();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            engine->goToURL (TestPageClient::root);

            // A miss becomes -1, which main detects as the smallest value of its list.
            if (! runMessageLoopUntil ([this] { return ! client.messages.isEmpty(); }, timeoutMs))
                return -1.0;

            return juce::Time::getMillisecondCounterHiRes() - start;
        }
    };
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::Component window;
    window.setSize (600, 480);
    window.addToDesktop (0);
    window.setVisible (true);

    // The first navigation of each engine goes into newEngine (its time includes the engine
    // starting up), and the second goes into sameEngine.
    std::vector<double> newEngine, sameEngine;

    for (auto run = 0; run < runs; ++run)
    {
        // The page is destroyed at the end of each iteration, so the next run pays the engine's
        // start-up again.
        OpenPage page (window);
        newEngine.push_back (page.navigate());
        sameEngine.push_back (page.navigate());
    }

    // If a single run timed out, no timings are printed, because a -1 would skew the median and
    // the minimum.
    if (*std::min_element (newEngine.begin(), newEngine.end()) < 0 || *std::min_element (sameEngine.begin(), sameEngine.end()) < 0)
    {
        std::printf ("The page did not answer within %d ms\n", timeoutMs);
        return 1;
    }

    std::printf ("goToURL to the page's first message, median of %d runs:\n", runs);
    std::printf ("  new engine (helper and WebKit start too): %.0f ms (fastest %.0f, slowest %.0f)\n",
                 median (newEngine), *std::min_element (newEngine.begin(), newEngine.end()), *std::max_element (newEngine.begin(), newEngine.end()));
    std::printf ("  engine already running:                   %.0f ms (fastest %.0f, slowest %.0f)\n",
                 median (sameEngine), *std::min_element (sameEngine.begin(), sameEngine.end()), *std::max_element (sameEngine.begin(), sameEngine.end()));

    // The memory is measured on a separate page after the timing runs.
    OpenPage page (window);
    page.navigate();
    runMessageLoopFor (1000); // let the page paint and WebKit settle

    const auto helper = page.engine->getHelperProcessId();
    auto processes = ProcessTable::descendantsOf (helper);
    // The helper goes first, so it is printed above the processes it started.
    processes.insert (processes.begin(), helper);

    long long total = 0;
    std::printf ("Proportional set size with one page open:\n");

    for (const auto process : processes)
    {
        // Proportional set size shares each shared page among the processes that map it, so the
        // sum counts no page twice.
        const auto bytes = ProcessTable::proportionalBytes (process);
        total += bytes;
        std::printf ("  %-24s %6.1f MB\n", ProcessTable::commandName (process).toRawUTF8(), (double) bytes / (1024.0 * 1024.0));
    }

    std::printf ("  %-24s %6.1f MB\n", "total", (double) total / (1024.0 * 1024.0));

    // The engine and its view are destroyed while the window is still on the desktop.
    page.engine.reset();
    window.removeFromDesktop();
    return 0;
}
