#include "BrowserHelper.h"

#include "webview/HelperPipe.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace pendrift::webview
{
    namespace
    {
        constexpr auto handlerName = "__JUCE__";
        constexpr auto schemeName = "juce";

        // Where the plug-in puts the channel, as HelperProcess spawns this program.
        constexpr int channelCommandFd = 3;
        constexpr int channelEventFd = 4;

        /** The only pages this view may show: the plug-in's own, and the blank page that stands in
            for them while the editor is hidden. Anything else would get the native functions. */
        bool isAllowedPage (const char* uri)
        {
            constexpr auto ownPages = "juce://juce.backend/";
            return uri != nullptr
                   && (std::strcmp (uri, "about:blank") == 0 || std::strncmp (uri, ownPages, std::strlen (ownPages)) == 0);
        }

        /** What the context menu may keep: editing of text. Everything else there navigates,
            opens windows, downloads or inspects. */
        bool isEditingAction (WebKitContextMenuAction action)
        {
            switch (action)
            {
                case WEBKIT_CONTEXT_MENU_ACTION_COPY:
                case WEBKIT_CONTEXT_MENU_ACTION_CUT:
                case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
                case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
                case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
                case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
                    return true;

                default:
                    return false;
            }
        }

        /** Evaluations carry their id and their helper through WebKit's async call. */
        struct Evaluation
        {
            BrowserHelper* helper;
            std::uint32_t id;
        };

        std::string takeString (gchar* text)
        {
            std::string result (text != nullptr ? text : "");
            g_free (text);
            return result;
        }
    }

    BrowserHelper::BrowserHelper (int commandFdToUse, int eventFdToUse)
        : commandFd (commandFdToUse), eventFd (eventFdToUse)
    {
    }

    BrowserHelper::~BrowserHelper()
    {
        for (auto& [id, request] : pendingRequests)
            g_object_unref (request);
    }

    void BrowserHelper::start()
    {
        auto* dataManager = webkit_website_data_manager_new_ephemeral();
        context = webkit_web_context_new_with_website_data_manager (dataManager);
        g_object_unref (dataManager);

        // One page, served from memory: no cache is worth its memory.
        webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        webkit_web_context_register_uri_scheme (context, schemeName, schemeRequested, this, nullptr);

        // Secure, so that the page is a secure context and can import ES modules from its own origin.
        auto* security = webkit_web_context_get_security_manager (context);
        webkit_security_manager_register_uri_scheme_as_secure (security, schemeName);
        webkit_security_manager_register_uri_scheme_as_cors_enabled (security, schemeName);

        contentManager = webkit_user_content_manager_new();
        g_signal_connect (contentManager, "script-message-received::__JUCE__", G_CALLBACK (scriptMessageReceived), this);
        webkit_user_content_manager_register_script_message_handler (contentManager, handlerName);

        auto* settings = webkit_settings_new();
        webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras (settings, FALSE);

        webView = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                                 "web-context", context,
                                                 "user-content-manager", contentManager,
                                                 "settings", settings,
                                                 nullptr));
        g_object_unref (settings);

        g_signal_connect (webView, "load-changed", G_CALLBACK (loadChanged), this);
        g_signal_connect (webView, "load-failed", G_CALLBACK (loadFailed), this);
        g_signal_connect (webView, "web-process-terminated", G_CALLBACK (webProcessTerminated), this);
        g_signal_connect (webView, "decide-policy", G_CALLBACK (decidePolicy), this);
        g_signal_connect (webView, "create", G_CALLBACK (newWindowRequested), this);
        g_signal_connect (webView, "context-menu", G_CALLBACK (contextMenuRequested), this);

        plug = gtk_plug_new (0);
        gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (webView));
        gtk_widget_show_all (plug);

        g_unix_set_fd_nonblocking (commandFd, TRUE, nullptr);
        g_unix_fd_add (commandFd, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), commandsArrived, this);

        send ({ HelperMessage::Type::ready, 0, { std::to_string (gtk_plug_get_id (GTK_PLUG (plug))) } });
    }

    void BrowserHelper::send (const HelperMessage& message)
    {
        std::string frame;
        message.appendFrameTo (frame);

        // The parent is gone: nobody is left to show the page to.
        if (! helperPipe::writeAll (eventFd, frame))
            _exit (0);
    }

    gboolean BrowserHelper::commandsArrived (gint, GIOCondition, gpointer self)
    {
        static_cast<BrowserHelper*> (self)->readCommands();
        return G_SOURCE_CONTINUE;
    }

    void BrowserHelper::readCommands()
    {
        if (helperPipe::readAvailable (commandFd, received) == helperPipe::ReadResult::ended)
        {
            stop();
            return;
        }

        const auto status = HelperMessage::takeFrames (received, [this] (const HelperMessage& message)
                                                       {
                                                           handle (message);
                                                           return true;
                                                       });

        if (status == HelperMessage::TakeResult::malformed)
        {
            g_printerr ("Pendrift browser helper: malformed command from the plug-in\n");
            stop();
        }

        // Commands that piled up while this process was busy arrive together: of their hides and
        // shows, only the last counts.
        applyVisibility();
    }

    // The web view is hidden and shown inside the plug, never the plug itself. A hidden plug is
    // withdrawn, and one shown again before GTK has read and handled the X events of its hide stays
    // not viewable for good, with every redraw dropped; nothing the helper can wait for tells it
    // that those events have arrived. And showing a plug again needs the embedder to see its
    // XEmbed mapped flag go off and on, which a busy host can read once, as on: the plug's window
    // then stays unmapped. So the plug stays mapped and viewable, and the page inside sees itself
    // hidden when its view is; a child widget can be hidden and shown in any order. Of the hides
    // and shows read together only the last counts.
    void BrowserHelper::applyVisibility()
    {
        auto* view = GTK_WIDGET (webView);

        if (visibleWanted)
            gtk_widget_show (view);
        else
            gtk_widget_hide (view);
    }

    void BrowserHelper::stop()
    {
        // Ending the whole process takes WebKit's own processes down with it; there is nothing
        // here worth a slower orderly teardown.
        _exit (0);
    }

    void BrowserHelper::handle (const HelperMessage& message)
    {
        using Type = HelperMessage::Type;

        switch (message.type)
        {
            case Type::setUserScript:
            {
                webkit_user_content_manager_remove_all_scripts (contentManager);
                auto* script = webkit_user_script_new (message.field (0).c_str(),
                                                       WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                       nullptr,
                                                       nullptr);
                webkit_user_content_manager_add_script (contentManager, script);
                webkit_user_script_unref (script);
                break;
            }

            case Type::navigate:
                // The plug-in's own navigations are held to the same pages as the page's.
                if (isAllowedPage (message.field (0).c_str()))
                    webkit_web_view_load_uri (webView, message.field (0).c_str());
                else
                    send ({ HelperMessage::Type::loadFailed, 0, { message.field (0), "refused: not one of the plug-in's own pages" } });

                break;

            case Type::evaluate:
                webkit_web_view_evaluate_javascript (webView,
                                                     message.field (0).data(),
                                                     static_cast<gssize> (message.field (0).size()),
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     evaluationFinished,
                                                     new Evaluation { this, message.id });
                break;

            case Type::resourceFound:
            case Type::resourceNotFound:
                answerResourceRequest (message);
                break;

            case Type::setVisible:
                // The page sees itself hidden and stops its timers and animations. Carried out once
                // the commands that came with it are handled.
                visibleWanted = message.id != 0;
                break;

            case Type::setBackgroundColour:
                setBackgroundColour (message.id);
                break;

            default:
                g_printerr ("Pendrift browser helper: unknown command %d\n", static_cast<int> (message.type));
                break;
        }
    }

    void BrowserHelper::answerResourceRequest (const HelperMessage& message)
    {
        const auto found = pendingRequests.find (message.id);

        if (found == pendingRequests.end())
            return;

        auto* request = found->second;
        pendingRequests.erase (found);

        const auto& body = message.type == HelperMessage::Type::resourceFound ? message.field (1) : std::string();
        auto* bytes = g_bytes_new (body.data(), body.size());
        auto* stream = g_memory_input_stream_new_from_bytes (bytes);
        auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (body.size()));

        if (message.type == HelperMessage::Type::resourceFound)
        {
            // The content type decides how WebKit treats the body (modules need a script type);
            // the header lets the page's own fetches read it too.
            webkit_uri_scheme_response_set_content_type (response, message.field (0).c_str());
            auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append (headers, "Content-Type", message.field (0).c_str());
            webkit_uri_scheme_response_set_http_headers (response, headers);
        }
        else
        {
            webkit_uri_scheme_response_set_status (response, 404, "Not Found");
            webkit_uri_scheme_response_set_content_type (response, "text/plain");
        }

        webkit_uri_scheme_request_finish_with_response (request, response);

        g_object_unref (response);
        g_object_unref (stream);
        g_bytes_unref (bytes);
        g_object_unref (request);
    }

    void BrowserHelper::schemeRequested (WebKitURISchemeRequest* request, gpointer self)
    {
        auto& helper = *static_cast<BrowserHelper*> (self);
        const auto id = helper.nextRequestId++;

        helper.pendingRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
        helper.send ({ HelperMessage::Type::resourceRequest, id, { webkit_uri_scheme_request_get_uri (request) } });
    }

    void BrowserHelper::scriptMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
    {
        auto* value = webkit_javascript_result_get_js_value (result);
        auto text = jsc_value_is_string (value) ? takeString (jsc_value_to_string (value))
                                                : takeString (jsc_value_to_json (value, 0));

        static_cast<BrowserHelper*> (self)->send ({ HelperMessage::Type::pageMessage, 0, { std::move (text) } });
    }

    void BrowserHelper::loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self)
    {
        auto& helper = *static_cast<BrowserHelper*> (self);

        if (event == WEBKIT_LOAD_STARTED)
            helper.lastLoadFailed = false;

        // WebKit ends a failed load with "finished" too; the parent hears only of the failure.
        if (event == WEBKIT_LOAD_FINISHED && ! helper.lastLoadFailed)
            helper.send ({ HelperMessage::Type::loadFinished, 0, { webkit_web_view_get_uri (view) } });
    }

    gboolean BrowserHelper::loadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self)
    {
        auto& helper = *static_cast<BrowserHelper*> (self);
        helper.lastLoadFailed = true;

        // A load cut short by the next navigation has not failed; the next one reports for it.
        if (! g_error_matches (error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            helper.send ({ HelperMessage::Type::loadFailed, 0, { uri, error->message } });

        // Handled: WebKit's own error page would load next and report itself as a finished load.
        return TRUE;
    }

    void BrowserHelper::webProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer)
    {
        // The view is blank from here on and would stay so; ending the helper makes the plug-in
        // treat it like any other helper that died.
        g_printerr ("Pendrift browser helper: the web process ended (%s)\n",
                    reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed");
        _exit (static_cast<int> (HelperExit::webProcessEnded));
    }

    void BrowserHelper::evaluationFinished (GObject* view, GAsyncResult* asyncResult, gpointer data)
    {
        const auto* evaluation = static_cast<Evaluation*> (data);
        GError* error = nullptr;
        auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (view), asyncResult, &error);

        if (value == nullptr)
        {
            evaluation->helper->send ({ HelperMessage::Type::evaluationFailed, evaluation->id, { error != nullptr ? error->message : "evaluation failed" } });
            g_clear_error (&error);
        }
        else
        {
            // Undefined and functions have no JSON form; they travel as an empty text.
            const auto json = jsc_value_is_undefined (value) ? std::string() : takeString (jsc_value_to_json (value, 0));
            evaluation->helper->send ({ HelperMessage::Type::evaluationSucceeded, evaluation->id, { json } });
            g_object_unref (value);
        }

        delete evaluation;
    }

    gboolean BrowserHelper::decidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
    {
        switch (type)
        {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            {
                auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
                const auto* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));

                // Going back or forward could bring the blank page up in place of a showing editor.
                if (isAllowedPage (uri) && webkit_navigation_action_get_navigation_type (action) != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD)
                {
                    webkit_policy_decision_use (decision);
                }
                else
                {
                    g_printerr ("Pendrift browser helper: refused to navigate to %s\n", uri != nullptr ? uri : "");
                    webkit_policy_decision_ignore (decision);
                }

                return TRUE;
            }

            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore (decision);
                return TRUE;

            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                // What cannot be shown is not downloaded either.
                if (! webkit_response_policy_decision_is_mime_type_supported (WEBKIT_RESPONSE_POLICY_DECISION (decision)))
                {
                    webkit_policy_decision_ignore (decision);
                    return TRUE;
                }

                return FALSE;

            default:
                return FALSE;
        }
    }

    GtkWidget* BrowserHelper::newWindowRequested (WebKitWebView*, WebKitNavigationAction*, gpointer)
    {
        // The editor is the one window; no page opens another.
        return nullptr;
    }

    gboolean BrowserHelper::contextMenuRequested (WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
    {
        for (auto* items = webkit_context_menu_get_items (menu); items != nullptr;)
        {
            auto* item = static_cast<WebKitContextMenuItem*> (items->data);
            items = items->next;

            if (! isEditingAction (webkit_context_menu_item_get_stock_action (item)))
                webkit_context_menu_remove (menu, item);
        }

        // TRUE shows no menu at all, which is all that is left when nothing can be edited here.
        return webkit_context_menu_get_n_items (menu) == 0 ? TRUE : FALSE;
    }

    void BrowserHelper::setBackgroundColour (std::uint32_t argb)
    {
        const GdkRGBA colour { static_cast<double> ((argb >> 16) & 0xffu) / 255.0,
                               static_cast<double> ((argb >> 8) & 0xffu) / 255.0,
                               static_cast<double> (argb & 0xffu) / 255.0,
                               1.0 };

        // What the view paints before the page's first paint and behind a blank page, instead of
        // WebKit's white.
        webkit_web_view_set_background_color (webView, &colour);

        // The X server fills the plug's window with this the moment it is mapped, before GTK draws.
        if (auto* window = gtk_widget_get_window (plug))
        {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gdk_window_set_background_rgba (window, &colour);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }

        // GTK then draws the theme's window background (near-white), which shows until WebKit
        // draws its first frame.
        char css[64];
        std::snprintf (css, sizeof (css), "* { background-color: #%06x; }", argb & 0xffffffu);
        auto* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data (provider, css, -1, nullptr);
        gtk_style_context_add_provider (gtk_widget_get_style_context (plug), GTK_STYLE_PROVIDER (provider),
                                        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref (provider);
    }

    int BrowserHelper::run (int argc, char** argv, const std::function<void (WebKitWebView*)>& started)
    {
        if (argc != 2)
        {
            g_printerr ("Pendrift browser helper: started by the Pendrift plug-in only\n");
            return static_cast<int> (HelperExit::badArguments);
        }

        // Die with the plug-in even when it cannot close the channel (a crashed or killed host); the
        // check after it covers a parent that died before the request was made.
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        if (getppid() != static_cast<pid_t> (std::atol (argv[1])))
            return 0;

        // Descriptors that the host leaked without close-on-exec stay out of WebKit's processes, and
        // the channel ends only with this process.
        close_range (channelEventFd + 1, ~0u, 0);
        fcntl (channelCommandFd, F_SETFD, FD_CLOEXEC);
        fcntl (channelEventFd, F_SETFD, FD_CLOEXEC);
        signal (SIGPIPE, SIG_IGN);

        // The page is small and static: software drawing costs far less memory than compositing.
        setenv ("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

        // XEmbed exists only on X11.
        gdk_set_allowed_backends ("x11");

        if (! gtk_init_check (nullptr, nullptr))
        {
            g_printerr ("Pendrift browser helper: cannot open the X display\n");
            return static_cast<int> (HelperExit::noDisplay);
        }

        BrowserHelper helper (channelCommandFd, channelEventFd);
        helper.start();

        if (started != nullptr)
            started (helper.getWebView());

        gtk_main();
        return 0;
    }
}
