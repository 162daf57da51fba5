/*
 * Holds one plug-in instance, opens its editor in a host window of its own and finds the browser
 * helper that the opening started by comparing the running helpers before and after. It then waits
 * for that helper's script socket and for the page to be ready, and runs scripts in the page
 * through askHelper with the helper's process id. The field helper stays 0 until a helper is
 * found, and close and waitForNewHelper set it back to 0, so run and waitFor are meant for after a
 * successful open.
 */
#include "e2e/HostedEditor.h"

#include "e2e/helper/ScriptSocketPath.h"
#include "helpers/MessageLoop.h"
#include "helpers/ProcessTable.h"
#include "host/HostedPlugin.h"

#include <iostream>
#include <unistd.h>

namespace pendrift::test
{
    namespace
    {
        // Compared with the file name of the target of /proc/<pid>/exe, not with the process's
        // command line.
        constexpr auto helperName = "PendriftBrowserHelper";

        // True once the controls script has run to its end (the preset bar is its last step) and
        // the preset list has come back from the plug-in, which answers after every relay's first
        // update because both travel the same channel in order.
        constexpr auto pageReadyScript = R"(
            return document.querySelectorAll ('#presetDropdown .preset-dropdown-item').length > 0
                && document.getElementById ('wobble_rate_value').textContent !== '0.0 Hz';)";
    }

    // Only descendants of this test process count, so helpers that belong to other programs on the
    // machine are left out.
    juce::Array<pid_t> HostedEditor::runningHelpers()
    {
        juce::Array<pid_t> result;

        for (const auto process : ProcessTable::descendantsOf (getpid()))
            if (ProcessTable::isRunning (process)
                && juce::File ("/proc/" + juce::String (process) + "/exe").getLinkedTarget().getFileName() == helperName)
                result.add (process);

        return result;
    }

    juce::String HostedEditor::describeHelpers()
    {
        // Short: a helper that does not answer at once says enough by that.
        constexpr auto timeoutMs = 1000;
        const auto helpers = runningHelpers();
        auto text = juce::String (helpers.size()) + " browser helper(s) running";

        // A helper that does not answer the view-state request is not asked about its page, so
        // each unresponsive helper costs one timeout, not two.
        for (const auto process : helpers)
        {
            const auto plug = askHelper (process, scriptSocket::viewStateRequest, timeoutMs);
            text << "\n    helper " << process << ": view in GTK "
                 << (plug.succeeded ? juce::JSON::toString (plug.value, true) : "(" + plug.error + ")");

            if (! plug.succeeded)
                continue;

            const auto page = askHelper (process, "return [document.visibilityState, document.readyState, location.href];", timeoutMs);
            text << ", page " << (page.succeeded ? juce::JSON::toString (page.value, true) : "(" + page.error + ")");
        }

        return text;
    }

    // A position of its own, such as { 660, 520 }, keeps a second editor from covering the first.
    HostedEditor::HostedEditor (juce::Point<int> windowPosition)
        : instance (HostedPlugin::create())
    {
        hostWindow.setTopLeftPosition (windowPosition);
    }

    // The editor goes first because close hands it to the instance, which therefore must still
    // exist; the window leaves the desktop before the instance is reset.
    HostedEditor::~HostedEditor()
    {
        close();
        hostWindow.removeFromDesktop();
        instance.reset();
    }

    // The name must match getName (100) exactly; an unknown name trips the debug assertion and
    // yields the first parameter.
    juce::AudioProcessorParameter& HostedEditor::parameter (const juce::String& name) const
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == name)
                return *p;

        jassertfalse;
        return *instance->getParameters().getFirst();
    }

    bool HostedEditor::open (const std::function<void()>& whileWaiting)
    {
        // A second open without a close in between fails.
        if (instance == nullptr || editorComponent != nullptr)
            return false;

        // Taken before the editor exists, so that the helper this editor starts is the only new
        // one.
        const auto helpersBefore = runningHelpers();
        editorComponent.reset (instance->createEditorIfNeeded());

        if (editorComponent == nullptr)
            return false;

        hostWindow.setSize (editorComponent->getWidth(), editorComponent->getHeight());
        hostWindow.addAndMakeVisible (*editorComponent);

        // The window is put on the desktop once and reused by later opens.
        if (! hostWindow.isOnDesktop())
        {
            hostWindow.addToDesktop (0);
            hostWindow.setVisible (true);
        }

        return waitForPage (helpersBefore, whileWaiting);
    }

    bool HostedEditor::waitForNewHelper()
    {
        // The dead helper is shut out by its old id, and helper goes back to 0 so that the wait
        // looks for its replacement.
        const juce::Array<pid_t> previous { helper };
        helper = 0;
        return waitForPage (previous);
    }

    bool HostedEditor::waitForPage (const juce::Array<pid_t>& helpersBefore, const std::function<void()>& whileWaiting)
    {
        const auto found = runMessageLoopUntil ([&]
        {
            if (whileWaiting != nullptr)
                whileWaiting();

            // A new helper counts only once its script socket exists; if several are new, the last
            // one listed wins.
            for (const auto process : runningHelpers())
                if (! helpersBefore.contains (process) && hasScriptSocket (process))
                    helper = process;

            return helper != 0;
        }, pageTimeoutMs);

        if (! found)
        {
            std::cerr << "no helper with a script socket; helpers: " << runningHelpers().size()
                      << ", sockets in " << scriptSocketFolder().getFullPathName() << ": "
                      << scriptSocketFolder().findChildFiles (juce::File::findFiles, false).size() << std::endl;
            return false;
        }

        // Finding the helper only means it can be asked; the page may still be loading its
        // controls and presets.
        if (! waitFor (pageReadyScript, true, pageTimeoutMs, whileWaiting))
        {
            const auto answer = run ("return [document.readyState, document.location.href, document.getElementById ('wobble_rate_value')?.textContent, document.querySelectorAll ('#presetDropdown .preset-dropdown-item').length];");
            std::cerr << "page not ready: " << juce::JSON::toString (answer.value, true) << " " << answer.error << std::endl;
            return false;
        }

        return true;
    }

    void HostedEditor::close()
    {
        if (editorComponent == nullptr)
            return;

        // As JUCE's own plug-in windows do: the instance hears of the editor's end before it goes.
        instance->editorBeingDeleted (editorComponent.get());
        editorComponent.reset();
        // Later calls of run go to process 0 until the next open.
        helper = 0;
    }

    PageAnswer HostedEditor::run (const juce::String& functionBody, int timeoutMs)
    {
        return askHelper (helper, functionBody, timeoutMs);
    }

    ::testing::AssertionResult HostedEditor::waitFor (const juce::String& functionBody, const juce::var& expected, int timeoutMs,
                                                      const std::function<void()>& betweenTries)
    {
        // Polls every 50 ms while pumping the message loop, and tries once before checking the
        // deadline, so even a timeout of 0 asks once. With 2000 ms there are at most about 40
        // tries, fewer when each script takes time.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            const auto answer = run (functionBody);

            if (answer.succeeded && answer.value == expected)
                return ::testing::AssertionSuccess();

            if (juce::Time::getMillisecondCounter() >= end)
                return ::testing::AssertionFailure()
                       << "expected " << juce::JSON::toString (expected, true) << ", last answered "
                       << (answer.succeeded ? juce::JSON::toString (answer.value, true) : "nothing: " + answer.error);

            if (betweenTries != nullptr)
                betweenTries();

            // Pumping here lets the plug-in's messages reach the page between tries.
            runMessageLoopFor (50);
        }
    }

    juce::Point<int> HostedEditor::screenCentreOf (const juce::String& selector)
    {
        const auto answer = run ("const r = document.querySelector (" + juce::JSON::toString (selector)
                                 + ").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");

        // A failed query gives the origin, which callers test with isOrigin.
        if (! answer.succeeded || ! answer.value.isArray())
            return {};

        // The page fills the editor, which fills the window.
        return hostWindow.getScreenPosition()
               + juce::Point<int> (juce::roundToInt ((double) answer.value[0]), juce::roundToInt ((double) answer.value[1]));
    }

    // Captures the whole host window, not only the page.
    juce::Image HostedEditor::screenshot (const juce::File& file) { return screenshotOf (hostWindow, file); }

    juce::Image HostedEditor::screenshotWhen (const juce::String& fileName, const std::function<bool (const juce::Image&)>& check)
    {
        // The first frame paints what the page holds now; the second starts only once the helper
        // has taken the first one's drawing from the web process.
        run ("await new Promise (resolve => requestAnimationFrame (() => requestAnimationFrame (resolve)));");
        // The paint request waits for the helper to have shown that drawing before the screenshot
        // is taken.
        askHelper (helper, scriptSocket::paintedRequest, answerTimeoutMs);
        return pendrift::test::screenshotWhen (hostWindow, fileName, check);
    }
}
