#include "engine/EngineTest.h"
#include "helpers/ProcessTable.h"
#include "helpers/ScopedEnvironment.h"
#include "helpers/XScreen.h"

#include <csignal>
#include <ctime>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using pendrift::test::childWindowsOf;
using pendrift::test::EngineTest;
using pendrift::webview::HelperBrowserEngineProbe;
using pendrift::test::LogCapture;
using pendrift::test::ProcessTable;
using pendrift::test::runMessageLoopUntil;
using pendrift::test::runPendingMessages;
using pendrift::test::ScopedEnvironment;
using pendrift::test::TestPageClient;
using pendrift::webview::HelperProcess;

namespace
{
    // A bound on the wait for an end that must come, long enough for a machine with every core busy.
    constexpr auto processExitTimeoutMs = 10000;

    bool allEnded (const std::vector<pid_t>& processes)
    {
        return std::none_of (processes.begin(), processes.end(), ProcessTable::isRunning);
    }

    bool waitUntilEnded (const std::vector<pid_t>& processes)
    {
        return runMessageLoopUntil ([&] { return allEnded (processes); }, processExitTimeoutMs);
    }

    /** The local time zone, for the life of the object. */
    class ScopedTimeZone
    {
    public:
        explicit ScopedTimeZone (const char* zone) : variable (std::in_place, "TZ", zone) { tzset(); }

        ~ScopedTimeZone()
        {
            variable.reset();
            tzset();
        }

    private:
        std::optional<ScopedEnvironment> variable;
    };
}

TEST_F (EngineTest, helperThatCannotRunLeavesTheViewBlankWithOneLogLine)
{
    struct Case
    {
        const char* name;
        juce::File executable;
        const char* display;
        const char* expectedLog;
    };

    const auto helper = HelperProcess::getDefaultExecutable();
    const Case cases[] {
        { "missing helper", helper.getSiblingFile ("NoSuchHelper"), nullptr, "could not start" },
        { "helper that fails at once", juce::File ("/bin/false"), nullptr, "exited with code 1" },
        { "no X display", helper, ":4242", "could not open the X display" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;

        {
            const auto display = c.display != nullptr ? std::make_unique<ScopedEnvironment> ("DISPLAY", c.display) : nullptr;
            openEngine (c.executable);
        }

        engine->goToURL (pendrift::test::TestPageClient::root);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! log.lines.isEmpty(); }, pageTimeoutMs));
        runPendingMessages();

        ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[0].contains (c.expectedLog)) << log.lines[0];
        EXPECT_EQ (engine->getViewComponent()->getNumChildComponents(), 0);

        const auto answer = evaluate ("1", true);
        EXPECT_EQ (answer.calls, 1);
        EXPECT_FALSE (answer.result.succeeded);

        engine.reset();
        EXPECT_TRUE (ProcessTable::unreapedChildren().empty());
        EXPECT_TRUE (client.requests.isEmpty());
    }
}

TEST_F (EngineTest, helperThatDiesIsReplacedAndShowsThePageAgain)
{
    struct Case
    {
        const char* name;
        bool killWebProcess; // else the helper itself
        const char* expectedLog;
    };

    const Case cases[] {
        { "helper killed", false, "killed by signal 9" },
        { "web process killed", true, "lost WebKit's web process" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (openPage());
        const auto helper = engine->getHelperProcessId();
        ASSERT_GT (helper, 0);
        EXPECT_EQ (engine->getViewComponent()->getNumChildComponents(), 1);

        const auto victim = c.killWebProcess ? ProcessTable::webProcessOf (helper) : helper;
        ASSERT_GT (victim, 0);
        LogCapture log;
        client.messages.clear();

        // Stopped first, so that this evaluation is certainly still waiting when the process dies.
        kill (victim, SIGSTOP);
        auto pendingCalls = 0;
        pendrift::webview::BrowserEngine::EvaluationResult pendingResult;
        engine->evaluateJavascript ("1", [&] (const auto& result)
                                    {
                                        ++pendingCalls;
                                        pendingResult = result;
                                    });
        kill (victim, SIGKILL);

        // A new helper shows the same page again, at once, since the view is showing.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs));
        runPendingMessages();

        EXPECT_EQ (pendingCalls, 1);
        EXPECT_FALSE (pendingResult.succeeded);
        ASSERT_EQ (log.lines.size(), 2) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[0].contains (c.expectedLog)) << log.lines[0];
        EXPECT_TRUE (log.lines[1].contains ("restarted (1 of 3")) << log.lines[1];

        EXPECT_GT (engine->getHelperProcessId(), 0);
        EXPECT_NE (engine->getHelperProcessId(), helper);
        EXPECT_EQ (engine->getViewComponent()->getNumChildComponents(), 1);
        EXPECT_TRUE (ProcessTable::unreapedChildren().empty());

        const auto later = evaluate ("6 * 7");
        EXPECT_TRUE (later.result.succeeded);
        EXPECT_EQ (later.result.value, juce::var (42));

        engine.reset();
        client.messages.clear();
    }
}

// Hidden by JUCE, or shown by JUCE in a host window that is not mapped: either way the restart
// waits until the view can be seen, and the log line says so.
TEST_F (EngineTest, helperThatDiedWhileHiddenComesBackWhenShown)
{
    struct Case
    {
        const char* name;
        std::function<void (bool)> setShowing;
    };

    const Case cases[] {
        { "view hidden", [this] (bool showing) { engine->getViewComponent()->setVisible (showing); } },
        { "host window unmapped", [this] (bool showing)
          {
              hostWindowViewable = showing;
              checkHostWindow();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hostWindowViewable.reset();
        client.messages.clear();
        ASSERT_TRUE (openPage());
        const auto helper = engine->getHelperProcessId();
        LogCapture log;
        client.messages.clear();

        c.setShowing (false);
        kill (helper, SIGKILL);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! log.lines.isEmpty(); }, answerTimeoutMs));
        runPendingMessages();

        EXPECT_EQ (engine->getHelperProcessId(), 0);
        ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[0].endsWith ("; it starts again when the editor shows")) << log.lines[0];
        EXPECT_FALSE (evaluate ("1").result.succeeded);

        c.setShowing (true);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs));
        ASSERT_EQ (log.lines.size(), 2) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[1].contains ("restarted (1 of 3")) << log.lines[1];
        engine.reset();
    }
}

TEST_F (EngineTest, helperThatKeepsDyingComesBackOnlyWhenShownAfterTheMinute)
{
    using pendrift::webview::HelperBrowserEngine;

    // The notice gives a time of day; read in UTC, it is known here to the letter. The first
    // restart is at 10:59:30.250, so reopening brings the editor back from 11:00:30.250 on, which
    // the notice rounds up to the second.
    const ScopedTimeZone utc ("UTC");
    const auto firstRestartAt = clockMs;
    const juce::String expectedNotice = "The editor stopped; close and reopen this window after 11:00:31";

    constexpr juce::uint32 paper = 0xfff5e6d3;
    auto settings = TestPageClient::settings();
    settings.backgroundColour = juce::Colour (paper);
    ASSERT_TRUE (openPage (settings));

    auto& view = *engine->getViewComponent();
    LogCapture log;

    // The view's own painting, without the plug: the notice is text on the paper colour.
    const auto showsNotice = [&view]
    {
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), false);
        auto inked = 0;

        for (auto y = 0; y < image.getHeight(); y += 2)
            for (auto x = 0; x < image.getWidth(); x += 2)
                inked += image.getPixelAt (x, y).getARGB() != paper ? 1 : 0;

        return image.getPixelAt (0, 0).getARGB() == paper && inked > 0;
    };

    const auto hideAndShow = [&view]
    {
        view.setVisible (false);
        runPendingMessages();
        view.setVisible (true);
        runPendingMessages();
    };

    for (auto restart = 1; restart <= HelperBrowserEngine::maximumRestarts; ++restart)
    {
        SCOPED_TRACE ("restart " + std::to_string (restart));
        client.messages.clear();
        const auto linesBefore = log.lines.size();
        kill (engine->getHelperProcessId(), SIGKILL);

        // Its end and its restart, a log line each; then the new helper's window; then its page.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return log.lines.size() >= linesBefore + 2; }, answerTimeoutMs));
        EXPECT_TRUE (log.lines[linesBefore + 1].contains ("restarted (" + juce::String (restart) + " of 3")) << log.lines[linesBefore + 1];
        ASSERT_TRUE (runMessageLoopUntil ([&] { return view.getNumChildComponents() == 1; }, pageTimeoutMs));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs));
        EXPECT_FALSE (showsNotice());
        clockMs += 1000;
    }

    // One more end within the minute: one line says so, and the view says the editor stopped.
    log.lines.clear();
    client.messages.clear();
    kill (engine->getHelperProcessId(), SIGKILL);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! log.lines.isEmpty(); }, answerTimeoutMs));
    runPendingMessages();

    EXPECT_EQ (engine->getHelperProcessId(), 0);
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].contains ("killed by signal 9 (Killed); not restarted")) << log.lines[0];
    EXPECT_FALSE (log.lines[0].contains ("starting")) << log.lines[0];
    EXPECT_TRUE (showsNotice());

    // The notice says from when reopening brings the editor back, and says the same however long
    // it is shown: the view repaints it whenever it likes.
    for (const auto later : { 0, 1, 20000, 56749 })
    {
        const juce::ScopedValueSetter<juce::int64> clockLater (clockMs, clockMs + later);
        EXPECT_EQ (HelperBrowserEngineProbe::stoppedNotice (*engine), expectedNotice) << later << " ms later";
    }

    // Shown again just before the minute since the first restart has passed: still nothing, and
    // nothing more said. The decision is made as the view shows, by the clock, which stands still.
    clockMs = firstRestartAt + HelperBrowserEngine::restartPeriodMs - 1;
    hideAndShow();

    EXPECT_EQ (engine->getHelperProcessId(), 0);
    EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (showsNotice());
    EXPECT_TRUE (runMessageLoopUntil ([] { return ProcessTable::descendantsOf (getpid()).empty(); }, processExitTimeoutMs));

    // Once the minute since the first restart has passed, showing it brings the page back; the
    // other two restarts still count within the minute.
    clockMs = firstRestartAt + HelperBrowserEngine::restartPeriodMs;
    hideAndShow();

    EXPECT_GT (engine->getHelperProcessId(), 0);
    EXPECT_FALSE (showsNotice());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return client.hasMessage (TestPageClient::loadedMessage); }, pageTimeoutMs));
    ASSERT_EQ (log.lines.size(), 2) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[1].contains ("restarted (3 of 3")) << log.lines[1];
}

TEST_F (EngineTest, engineDestroyedRightAfterItsHelperDiedLetsGoQuietly)
{
    ASSERT_TRUE (openPage());
    const auto helper = engine->getHelperProcessId();

    // Dead, its window gone with its X connection, and its end not yet read from the channel: the
    // embedder's requests on the window fail, which must not end this process.
    // No message loop runs here, so the engine hears nothing of it.
    const auto holder = plugHolderWindowId();
    const auto plugWindows = [&holder] { return childWindowsOf (holder).value_or (juce::StringArray ("no holder")); };
    ASSERT_EQ (plugWindows().size(), 1) << plugWindows().joinIntoString (" ");
    kill (helper, SIGKILL);

    // Its end, and the X server's: it destroys the plug window once it has seen the connection close.
    const auto waitWithoutMessageLoop = [] (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) processExitTimeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);
    };

    waitWithoutMessageLoop ([helper] { return ! ProcessTable::isRunning (helper); });
    waitWithoutMessageLoop ([&] { return plugWindows().isEmpty(); });
    ASSERT_TRUE (plugWindows().isEmpty()) << "still there: " << plugWindows().joinIntoString (" ");

    engine.reset();
    EXPECT_TRUE (ProcessTable::unreapedChildren().empty());
}

TEST_F (EngineTest, createAndDestroyCyclesLeaveNoProcessesAndNoGrowingMemory)
{
    constexpr auto cycles = 20;
    constexpr auto warmUpCycles = 5;

    // Allocators and caches settle during the first cycles; after them the host's memory must
    // stay flat rather than grow with every editor opened.
    constexpr auto allowedGrowthBytes = 4ll * 1024 * 1024;

    long long residentAfterWarmUp = 0;

    for (auto cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        client.messages.clear();
        ASSERT_TRUE (openPage());

        const auto helper = engine->getHelperProcessId();
        auto processes = ProcessTable::descendantsOf (helper);
        processes.push_back (helper);

        engine.reset();

        EXPECT_TRUE (waitUntilEnded (processes));
        EXPECT_TRUE (ProcessTable::unreapedChildren().empty());
        EXPECT_TRUE (ProcessTable::descendantsOf (getpid()).empty());

        if (cycle + 1 == warmUpCycles)
            residentAfterWarmUp = ProcessTable::residentBytes();
    }

    const auto growth = ProcessTable::residentBytes() - residentAfterWarmUp;
    std::cout << "Resident memory growth over " << cycles - warmUpCycles << " cycles: " << growth / 1024 << " KiB" << std::endl;
    EXPECT_LT (growth, allowedGrowthBytes);
}

TEST_F (EngineTest, helperEndsWithItsHost)
{
    // A host that vanishes without destroying the engine: a forked copy of this test starts a
    // helper, reports its id and dies on the spot.
    int report[2];
    ASSERT_EQ (pipe (report), 0);

    const auto host = fork();
    ASSERT_GE (host, 0);

    if (host == 0)
    {
        close (report[0]);
        auto* helper = new HelperProcess (HelperProcess::getDefaultExecutable(), [] (const auto&) {}, [] (const auto&) {});
        const auto id = helper->getProcessId();
        [[maybe_unused]] const auto written = write (report[1], &id, sizeof (id));
        usleep (300 * 1000);
        _exit (0);
    }

    close (report[1]);
    pid_t helper = 0;
    const auto received = read (report[0], &helper, sizeof (helper));
    close (report[0]);
    ASSERT_EQ (received, (ssize_t) sizeof (helper));
    ASSERT_GT (helper, 0);

    waitpid (host, nullptr, 0);
    EXPECT_TRUE (waitUntilEnded ({ helper }));
}
