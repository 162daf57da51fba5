/*
 * Opens a Unix socket in the helper when the environment names a folder, and answers each
 * connection on the GLib main loop. accept reads the whole request until the peer shuts its
 * writing side, then either answers one of the fixed requests at once or hands the text to WebKit
 * as an async function body, whose result callFinished writes back. Every answer is "ok" or
 * "error", a newline and the payload, after which the connection is closed. holdEvents and
 * releaseEvents share heldSource, heldSourceFuncs and heldPolls: a hold swaps out the GDK event
 * source's functions and poll descriptors, and a release puts them back.
 */
#include "ScriptSocket.h"

#include "webview/HelperPipe.h"

#include <glib-unix.h>

#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace pendrift::test
{
    namespace
    {
        // A test that connects and never finishes its script must not freeze the page.
        constexpr int receiveTimeoutSeconds = 5;
    }

    namespace
    {
        // True only when the toplevel around the web view has a GDK window and GDK reports it
        // viewable; a toplevel that is not yet realized has no window, so the answer is false.
        bool isPlugViewable (WebKitWebView* view)
        {
            auto* window = gtk_widget_get_window (gtk_widget_get_toplevel (GTK_WIDGET (view)));
            return window != nullptr && gdk_window_is_viewable (window);
        }

        // Builds the JSON by hand from three booleans, e.g. {"viewVisible": true, "viewMapped":
        // false, "plugViewable": false} for a view that is shown but not yet mapped.
        std::string viewStateOf (WebKitWebView* view)
        {
            const auto flag = [] (bool b) { return b ? "true" : "false"; };
            auto* widget = GTK_WIDGET (view);
            return std::string ("{\"viewVisible\": ") + flag (gtk_widget_get_visible (widget))
                   + ", \"viewMapped\": " + flag (gtk_widget_get_mapped (widget))
                   + ", \"plugViewable\": " + flag (isPlugViewable (view)) + "}";
        }

        // Closing right after the write is what tells the client that the answer has ended.
        void answer (int connection, const std::string& json)
        {
            webview::helperPipe::writeAll (connection, "ok\n" + json);
            ::close (connection);
        }

        /** A connection waiting for the end of the plug's next paint. */
        struct PaintWait
        {
            // Owned by the wait: afterPaint writes to it and closes it, so nothing else may close
            // it meanwhile.
            int connection;
            // Filled in only after connecting, so that afterPaint disconnects exactly this handler
            // and a freed wait is never called again.
            gulong handler = 0;

            static void afterPaint (GdkFrameClock* clock, gpointer self)
            {
                const auto* wait = static_cast<PaintWait*> (self);

                // What GTK drew has gone out as X requests; once the server has answered a round
                // trip, it has carried them out.
                gdk_display_sync (gdk_display_get_default());
                webview::helperPipe::writeAll (wait->connection, "ok\ntrue");
                ::close (wait->connection);
                g_signal_handler_disconnect (clock, wait->handler);
                delete wait;
            }
        };
    }

    ScriptSocket::ScriptSocket (WebKitWebView* view)
        : webView (view)
    {
        // With no variable or an empty one, listener stays at -1 and source at 0, so the
        // destructor has nothing to undo.
        const auto* folder = std::getenv (scriptSocket::environmentVariable);

        if (folder == nullptr || *folder == 0)
            return;

        path = scriptSocket::pathIn (folder, getpid());

        // Bound under another name and renamed once listening: a test that sees the socket can
        // connect to it at once.
        const auto boundPath = path + ".new";
        sockaddr_un address {};
        address.sun_family = AF_UNIX;

        // sun_path must hold the path and its terminating zero, which is why a path exactly as
        // long as the field is refused too.
        if (boundPath.size() >= sizeof (address.sun_path))
        {
            g_printerr ("Pendrift browser helper: script socket path too long: %s\n", boundPath.c_str());
            return;
        }

        // The zero is copied as well. The unlink that follows clears a file left by an earlier
        // helper with the same pid, since bind fails on an existing path.
        std::memcpy (address.sun_path, boundPath.c_str(), boundPath.size() + 1);
        ::unlink (boundPath.c_str());
        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        // The steps run in order and stop at the first failure; the rename happens only after
        // listen, so a client never finds the final name before it accepts connections.
        if (listener < 0
            || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener, 4) != 0
            || ::rename (boundPath.c_str(), path.c_str()) != 0)
        {
            g_printerr ("Pendrift browser helper: cannot listen on %s: %s\n", path.c_str(), std::strerror (errno));
            return;
        }

        // The default main context calls connectionArrived each time the listener is readable; the
        // id is kept so that the destructor can remove the watch.
        source = g_unix_fd_add (listener, G_IO_IN, connectionArrived, this);
    }

    ScriptSocket::~ScriptSocket()
    {
        // The watch is removed first, so the main loop cannot call back into a destroyed object.
        if (source != 0)
            g_source_remove (source);

        if (listener >= 0)
        {
            ::close (listener);
            ::unlink (path.c_str());
        }
    }

    gboolean ScriptSocket::connectionArrived (gint, GIOCondition, gpointer self)
    {
        static_cast<ScriptSocket*> (self)->accept();
        return G_SOURCE_CONTINUE;
    }

    void ScriptSocket::accept()
    {
        const auto connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
            return;

        // The read loop below blocks the main loop until the peer shuts its writing side; this
        // timeout bounds that wait, after which read fails and whatever has arrived is taken as
        // the request.
        const timeval timeout { receiveTimeoutSeconds, 0 };
        setsockopt (connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

        std::string body;
        char buffer[4096];

        for (;;)
        {
            // EINTR is retried; end of stream or any other error, the timeout included, ends the
            // request.
            const auto result = ::read (connection, buffer, sizeof (buffer));

            if (result < 0 && errno == EINTR)
                continue;

            if (result <= 0)
                break;

            body.append (buffer, static_cast<std::size_t> (result));
        }

        // A connection that asks nothing only looks whether this socket listens.
        if (body.empty())
            return (void) ::close (connection);

        // Fixed requests must match the whole body; any other text runs as JavaScript.
        if (body == scriptSocket::viewStateRequest)
            return answer (connection, viewStateOf (webView));

        if (body == scriptSocket::holdEventsRequest)
            return answer (connection, holdEvents() ? "true" : "false");

        if (body == scriptSocket::releaseEventsRequest)
            return answer (connection, releaseEvents() ? "true" : "false");

        if (body == scriptSocket::paintedRequest)
        {
            // The connection stays open here and is closed by answerOncePainted or its PaintWait.
            answerOncePainted (connection);
            return;
        }

        // An async function body, so that a test can await what the page does in answer.
        webkit_web_view_call_async_javascript_function (webView,
                                                        body.c_str(),
                                                        static_cast<gssize> (body.size()),
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        callFinished,
                                                        GINT_TO_POINTER (connection));
    }

    namespace
    {
        /** GDK's source of X events, which reads them from the X connection, turns them into GTK's
            events (GTK's windows change state as it does) and dispatches them. */
        GSource* findGdkEventSource()
        {
            // Walks source ids from 1 in the default context and takes the first one whose name
            // begins with GDK's X11 event source name.
            constexpr guint idsToSearch = 100000;

            for (guint id = 1; id < idsToSearch; ++id)
                if (auto* source = g_main_context_find_source_by_id (nullptr, id))
                    if (const auto* name = g_source_get_name (source); name != nullptr && std::strncmp (name, "GDK X11 Event source", 20) == 0)
                        return source;

            return nullptr;
        }

        // While held, the source neither polls the X connection nor reads, translates or
        // dispatches anything: whatever the X server sends waits in the connection.
        gboolean heldPrepare (GSource*, gint* timeout)
        {
            *timeout = -1;
            // Not ready and an infinite timeout: the held source never shortens the loop's poll
            // and never asks to be dispatched.
            return FALSE;
        }

        gboolean heldCheck (GSource*) { return FALSE; }
        gboolean heldDispatch (GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

        // finalize is filled in from the real functions at hold time, so a source destroyed while
        // held still runs its own cleanup.
        GSourceFuncs heldFuncs { heldPrepare, heldCheck, heldDispatch, nullptr, nullptr, nullptr };
    }

    bool ScriptSocket::holdEvents()
    {
        // A second hold fails and changes nothing; so does a hold when no GDK source is found.
        if (heldSource != nullptr || (heldSource = findGdkEventSource()) == nullptr)
            return false;

        // GLib has no pause for a source; its functions and its poll are swapped for held ones.
        g_source_ref (heldSource);
        // The reference taken just before keeps the source alive while it is swapped, and release
        // drops it; the old functions are kept for release.
        heldSourceFuncs = heldSource->source_funcs;
        heldFuncs.finalize = heldSourceFuncs->finalize;
        heldSource->source_funcs = &heldFuncs;

        // Descriptors are gathered first and removed in a second loop, since removing them changes
        // the list being walked.
        for (auto* fds = heldSource->poll_fds; fds != nullptr; fds = fds->next)
            heldPolls.push_back (static_cast<GPollFD*> (fds->data));

        for (auto* poll : heldPolls)
            g_source_remove_poll (heldSource, poll);

        return true;
    }

    bool ScriptSocket::releaseEvents()
    {
        if (heldSource == nullptr)
            return false;

        // Functions come back before the polls, so the source is whole when the loop next polls.
        heldSource->source_funcs = heldSourceFuncs;

        // std::exchange leaves heldPolls empty for the next hold while each saved descriptor is
        // added back.
        for (auto* poll : std::exchange (heldPolls, {}))
            g_source_add_poll (heldSource, poll);

        g_source_unref (std::exchange (heldSource, nullptr));
        // Wakes a loop that may be sleeping in a poll without the X descriptor, so events queued
        // during the hold are read at once.
        g_main_context_wakeup (nullptr);
        return true;
    }

    void ScriptSocket::answerOncePainted (int connection)
    {
        auto* clock = gtk_widget_get_frame_clock (gtk_widget_get_toplevel (GTK_WIDGET (webView)));

        // An after-paint would not come for a window that GTK does not draw, so false is answered
        // at once rather than waiting without end.
        if (clock == nullptr || ! isPlugViewable (webView))
        {
            webview::helperPipe::writeAll (connection, "ok\nfalse");
            ::close (connection);
            return;
        }

        // The web view draws what it last received from the web process.
        gtk_widget_queue_draw (GTK_WIDGET (webView));
        // Freed in afterPaint, together with the connection it holds.
        auto* wait = new PaintWait { connection };
        wait->handler = g_signal_connect (clock, "after-paint", G_CALLBACK (PaintWait::afterPaint), wait);
    }

    void ScriptSocket::callFinished (GObject* view, GAsyncResult* asyncResult, gpointer data)
    {
        // The connection's descriptor rode through the call as its user data.
        const auto connection = GPOINTER_TO_INT (data);
        GError* error = nullptr;
        auto* value = webkit_web_view_call_async_javascript_function_finish (WEBKIT_WEB_VIEW (view), asyncResult, &error);

        if (value == nullptr)
        {
            // WebKit may give no GError, in which case a fixed text follows the "error" line.
            webview::helperPipe::writeAll (connection, std::string ("error\n") + (error != nullptr ? error->message : "call failed"));
            g_clear_error (&error);
        }
        else
        {
            // An undefined result, such as from a body without return, goes back as an empty
            // payload, which the client reads as a void var.
            auto* json = jsc_value_is_undefined (value) ? nullptr : jsc_value_to_json (value, 0);
            webview::helperPipe::writeAll (connection, std::string ("ok\n") + (json != nullptr ? json : ""));
            g_free (json);
            g_object_unref (value);
        }

        ::close (connection);
    }
}
