// The browser helper: started by the plug-in with its command channel on descriptor 3, its event
// channel on descriptor 4 and the plug-in's process id as the one argument.

#include "BrowserHelper.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
    constexpr int commandFd = 3;
    constexpr int eventFd = 4;
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        g_printerr ("Pendrift browser helper: started by the Pendrift plug-in only\n");
        return static_cast<int> (pendrift::webview::HelperExit::badArguments);
    }

    // Die with the plug-in even when it cannot close the channel (a crashed or killed host); the
    // check after it covers a parent that died before the request was made.
    prctl (PR_SET_PDEATHSIG, SIGKILL);

    if (getppid() != static_cast<pid_t> (std::atol (argv[1])))
        return 0;

    // Descriptors that the host leaked without close-on-exec stay out of WebKit's processes, and
    // the channel ends only with this process.
    close_range (eventFd + 1, ~0u, 0);
    fcntl (commandFd, F_SETFD, FD_CLOEXEC);
    fcntl (eventFd, F_SETFD, FD_CLOEXEC);
    signal (SIGPIPE, SIG_IGN);

    // The page is small and static: software drawing costs far less memory than compositing.
    setenv ("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

    // XEmbed exists only on X11.
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (nullptr, nullptr))
    {
        g_printerr ("Pendrift browser helper: cannot open the X display\n");
        return static_cast<int> (pendrift::webview::HelperExit::noDisplay);
    }

    pendrift::webview::BrowserHelper helper (commandFd, eventFd);
    helper.start();
    gtk_main();
    return 0;
}
