#pragma once

#include "ScriptSocketPath.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace pendrift::test
{
    /** A way for the end-to-end tests to look into the page from outside the plug-in: a Unix socket
        on which each connection sends the body of an async JavaScript function, closes its writing
        side, and reads back "ok" or "error", a newline and the result as JSON (or the error text).

        Only the test build of the browser helper has it, and that helper goes only into the test
        copy of the bundle. It listens when the environment variable that scriptSocket names holds
        a folder, on the socket that scriptSocket::pathIn gives for its own process id. */
    class ScriptSocket
    {
    public:
        /** Listens when the environment asks for it; otherwise does nothing. */
        explicit ScriptSocket (WebKitWebView* view);
        ~ScriptSocket();

        ScriptSocket (const ScriptSocket&) = delete;
        ScriptSocket& operator= (const ScriptSocket&) = delete;

    private:
        WebKitWebView* webView;
        int listener = -1;
        guint source = 0;
        std::string path;

        // GDK's event source while a test holds it, with what it had before.
        GSource* heldSource = nullptr;
        const GSourceFuncs* heldSourceFuncs = nullptr;
        std::vector<GPollFD*> heldPolls;

        void accept();
        void answerOncePainted (int connection);
        bool holdEvents();
        bool releaseEvents();

        static gboolean connectionArrived (gint fd, GIOCondition, gpointer self);
        static void callFinished (GObject* view, GAsyncResult* result, gpointer connection);
    };
}
