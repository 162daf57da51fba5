#pragma once

#include "webview/HelperMessage.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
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

        WebKitWebView* getWebView() const { return webView; }

        /** The helper program's whole life: checks its arguments and its parent, opens the
            display, starts the helper and runs GTK's main loop; the result is the exit code.
            A test build may do more with the web view once it is started. */
        static int run (int argc, char** argv, const std::function<void (WebKitWebView*)>& started = nullptr);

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

        // What the parent last asked for.
        bool visibleWanted = true;

        void send (const HelperMessage& message);
        void readCommands();
        void handle (const HelperMessage& message);
        void answerResourceRequest (const HelperMessage& message);
        void setBackgroundColour (std::uint32_t argb);
        void applyVisibility();
        void stop();

        static gboolean commandsArrived (gint fd, GIOCondition condition, gpointer self);
        static void schemeRequested (WebKitURISchemeRequest* request, gpointer self);
        static void scriptMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
        static void loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self);
        static gboolean loadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
        static void evaluationFinished (GObject* view, GAsyncResult* result, gpointer data);
        static void webProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer);
        static gboolean decidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
        static GtkWidget* newWindowRequested (WebKitWebView*, WebKitNavigationAction* action, gpointer);
        static gboolean contextMenuRequested (WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);
    };
}
