#include "e2e/HostedEditor.h"
#include "e2e/helper/ScriptSocketPath.h"

#include "helpers/MessageLoop.h"
#include "helpers/ProcessTable.h"
#include "host/HostedPlugin.h"
#include "webview/HelperPipe.h"

#include <cerrno>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pendrift::test
{
    namespace
    {
        constexpr auto helperName = "PendriftBrowserHelper";
        constexpr auto pageTimeoutMs = 20000;

        // True once the controls script has run to its end (the preset bar is its last step) and
        // the preset list has come back from the plug-in, which answers after every relay's first
        // update because both travel the same channel in order.
        constexpr auto pageReadyScript = R"(
            return document.querySelectorAll ('#presetDropdown .preset-dropdown-item').length > 0
                && document.getElementById ('wobble_rate_value').textContent !== '0.0 Hz';)";

        juce::String socketPathFor (pid_t process)
        {
            return scriptSocket::pathIn (HostedEditor::socketFolder().getFullPathName().toStdString(), process);
        }
    }


    juce::File HostedEditor::socketFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable (scriptSocket::environmentVariable, {}));
    }

    juce::Array<pid_t> HostedEditor::runningHelpers()
    {
        juce::Array<pid_t> result;

        for (const auto process : ProcessTable::descendantsOf (getpid()))
            if (ProcessTable::isRunning (process)
                && juce::File ("/proc/" + juce::String (process) + "/exe").getLinkedTarget().getFileName() == helperName)
                result.add (process);

        return result;
    }

    HostedEditor::HostedEditor (juce::Point<int> windowPosition)
        : instance (HostedPlugin::create())
    {
        hostWindow.setTopLeftPosition (windowPosition);
    }

    HostedEditor::~HostedEditor()
    {
        close();
        hostWindow.removeFromDesktop();
        instance.reset();
    }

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
        if (instance == nullptr || editorComponent != nullptr)
            return false;

        const auto helpersBefore = runningHelpers();
        editorComponent.reset (instance->createEditorIfNeeded());

        if (editorComponent == nullptr)
            return false;

        hostWindow.setSize (editorComponent->getWidth(), editorComponent->getHeight());
        hostWindow.addAndMakeVisible (*editorComponent);

        if (! hostWindow.isOnDesktop())
        {
            hostWindow.addToDesktop (0);
            hostWindow.setVisible (true);
        }

        return waitForPage (helpersBefore, whileWaiting);
    }

    bool HostedEditor::waitForNewHelper()
    {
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

            for (const auto process : runningHelpers())
                if (! helpersBefore.contains (process) && juce::File (socketPathFor (process)).exists())
                    helper = process;

            return helper != 0;
        }, pageTimeoutMs);

        if (! found)
        {
            std::cerr << "no helper with a script socket; helpers: " << runningHelpers().size()
                      << ", sockets in " << socketFolder().getFullPathName() << ": "
                      << socketFolder().findChildFiles (juce::File::findFiles, false).size() << std::endl;
            return false;
        }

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
        helper = 0;
    }

    PageAnswer HostedEditor::run (const juce::String& functionBody, int timeoutMs)
    {
        PageAnswer answer;
        answer.error = "no answer";

        if (helper == 0)
            return answer;

        const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        socketPathFor (helper).copyToUTF8 (address.sun_path, sizeof (address.sun_path));

        if (fd < 0 || ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        {
            if (fd >= 0)
                ::close (fd);

            answer.error = "cannot connect to the helper's script socket";
            return answer;
        }

        pendrift::webview::helperPipe::writeAll (fd, functionBody.toStdString());

        ::shutdown (fd, SHUT_WR);

        // The page may call into the plug-in before it answers, so the message loop keeps running.
        std::string reply;
        bool ended = false;

        runMessageLoopUntil ([&]
        {
            pollfd p { fd, POLLIN, 0 };

            while (::poll (&p, 1, 0) > 0)
            {
                char buffer[4096];
                const auto result = ::read (fd, buffer, sizeof (buffer));

                if (result <= 0)
                {
                    ended = true;
                    break;
                }

                reply.append (buffer, static_cast<std::size_t> (result));
            }

            return ended;
        }, timeoutMs);

        ::close (fd);

        const auto text = juce::String::fromUTF8 (reply.data(), (int) reply.size());

        if (! ended)
            return answer;

        answer.succeeded = text.startsWith ("ok\n");
        const auto rest = text.fromFirstOccurrenceOf ("\n", false, false);

        if (answer.succeeded)
        {
            answer.error = {};
            answer.value = rest.isEmpty() ? juce::var() : juce::JSON::fromString (rest);
        }
        else
        {
            answer.error = rest;
        }

        return answer;
    }

    bool HostedEditor::waitFor (const juce::String& functionBody, const juce::var& expected, int timeoutMs,
                                const std::function<void()>& betweenTries)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            const auto answer = run (functionBody);

            if (answer.succeeded && answer.value == expected)
                return true;

            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            if (betweenTries != nullptr)
                betweenTries();

            runMessageLoopFor (50);
        }
    }

    juce::Point<int> HostedEditor::screenCentreOf (const juce::String& selector)
    {
        const auto answer = run ("const r = document.querySelector (" + juce::JSON::toString (selector)
                                 + ").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");

        if (! answer.succeeded || ! answer.value.isArray())
            return {};

        // The page fills the editor, which fills the window.
        return hostWindow.getScreenPosition()
               + juce::Point<int> (juce::roundToInt ((double) answer.value[0]), juce::roundToInt ((double) answer.value[1]));
    }

    juce::Image HostedEditor::screenshot (const juce::File& file) { return screenshotOf (hostWindow, file); }
}
