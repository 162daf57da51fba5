/*
 * Connects to a helper's script socket, found by process id in the folder that the environment
 * names, and turns its reply into a PageAnswer. askHelper writes the whole request and shuts its
 * writing side so the helper knows the request has ended, then reads while running the message
 * loop until the helper closes or time runs out; the first line decides success, and the rest is
 * parsed as JSON or kept as the error text.
 */
#include "e2e/helper/ScriptSocketClient.h"
#include "e2e/helper/ScriptSocketPath.h"

#include "helpers/MessageLoop.h"
#include "webview/HelperPipe.h"

#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pendrift::test
{
    namespace
    {
        juce::String socketPathFor (pid_t process)
        {
            return scriptSocket::pathIn (scriptSocketFolder().getFullPathName().toStdString(), process);
        }
    }

    juce::File scriptSocketFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable (scriptSocket::environmentVariable, {}));
    }

    bool hasScriptSocket (pid_t helper)
    {
        // Process ids come round again: the socket of a helper that ended before with this one's
        // id may still lie there, with nobody listening.
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // copyToUTF8 stops at the size given, so a long path cannot overrun sun_path.
        socketPathFor (helper).copyToUTF8 (address.sun_path, sizeof (address.sun_path));
        // Only a successful connect counts; a stale file refuses. The helper reads an empty
        // request and simply closes.
        const auto listening = fd >= 0 && ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;

        if (fd >= 0)
            ::close (fd);

        return listening;
    }

    PageAnswer askHelper (pid_t helper, const juce::String& request, int timeoutMs)
    {
        PageAnswer answer;
        // Every early return below carries this error with succeeded still false.
        answer.error = "no answer";

        if (helper <= 0)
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

        pendrift::webview::helperPipe::writeAll (fd, request.toStdString());

        ::shutdown (fd, SHUT_WR);

        std::string reply;
        bool ended = false;

        runMessageLoopUntil ([&]
        {
            pollfd p { fd, POLLIN, 0 };

            // A zero-timeout poll never blocks, so the message loop keeps running for calls that
            // the page makes into the plug-in before it answers.
            while (::poll (&p, 1, 0) > 0)
            {
                char buffer[4096];
                const auto result = ::read (fd, buffer, sizeof (buffer));

                // Zero means the helper has closed after its answer; an error ends the reply too.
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

        // A timeout gives "no answer" even when part of a reply came.
        if (! ended)
            return answer;

        answer.succeeded = text.startsWith ("ok\n");
        // "ok\n[1,2]" gives the array [1,2], "ok\n" a void var, and "error\nboom" fails with the
        // error "boom".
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

    std::string makeScriptSocketFolder()
    {
        // Short, under /tmp: a socket's path has to fit in about a hundred bytes.
        char name[] = "/tmp/pendrift-pages-XXXXXX";

        if (mkdtemp (name) == nullptr)
            return {};

        // The value is overwritten, so helpers started after this inherit this folder.
        setenv (scriptSocket::environmentVariable, name, 1);
        return name;
    }
}
