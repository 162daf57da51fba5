#pragma once

#include "ScriptSocket.h"
#include "webview/HelperMessage.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

namespace pendrift::webview
{
    /** The browser helper process: one web view in a GtkPlug, driven by its parent through the
        frame channel on two inherited file descriptors. It runs GTK's main loop until the parent
        closes the channel. */
    class BrowserHelper
    {
    public:
        BrowserHelper (int commandFd, int eventFd);
        ~BrowserHelper();

        /** Builds the web view, reports the plug's window id and starts listening for commands. */
        void start();

    private:
        int commandFd, eventFd;
        std::string received;
        bool lastLoadFailed = false;
        std::uint32_t nextRequestId = 1;
        std::map<std::uint32_t, WebKitURISchemeRequest*> pendingRequests;

        WebKitUserContentManager* contentManager = nullptr;
        WebKitWebContext* context = nullptr;
        WebKitWebView* webView = nullptr;
        GtkWidget* plug = nullptr;
        std::unique_ptr<ScriptSocket> scriptSocket;

        void send (const HelperMessage& message);
        void readCommands();
        void handle (const HelperMessage& message);
        void answerResourceRequest (const HelperMessage& message);
        void stop();

        static gboolean commandsArrived (gint fd, GIOCondition condition, gpointer self);
        static void schemeRequested (WebKitURISchemeRequest* request, gpointer self);
        static void scriptMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
        static void loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self);
        static gboolean loadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
        static void evaluationFinished (GObject* view, GAsyncResult* result, gpointer data);
        static void webProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer);
    };
}
