#pragma once

#include "webview/BrowserEngine.h"
#include "webview/HelperProcess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <map>

namespace pendrift::webview
{
    /** The Linux engine: WebKitGTK runs in a helper process, whose web view sits in a GtkPlug that
        the view component embeds with XEmbed. The plug-in itself links neither GTK nor WebKit, so
        hosts that refuse GTK in their own process still load it.

        A helper that cannot start or that dies leaves the view blank, with one log line; scripts
        evaluated after that fail at once. */
    class HelperBrowserEngine final : public BrowserEngine
    {
    public:
        HelperBrowserEngine (Client& client, const Settings& settings,
                             const juce::File& helperExecutable = HelperProcess::getDefaultExecutable());
        ~HelperBrowserEngine() override;

        juce::Component* getViewComponent() override { return &view; }
        void goToURL (const juce::String& url) override;
        void evaluateJavascript (const juce::String& script, EvaluationCallback callback) override;

        /** The helper's process id while it runs, else 0. */
        pid_t getHelperProcessId() const { return helper.getProcessId(); }

    private:
        /** Holds the embedded plug once the helper has reported it, and tells the helper when the
            view starts or stops showing. */
        class View final : public juce::Component,
                           private juce::ComponentMovementWatcher,
                           private juce::AsyncUpdater
        {
        public:
            explicit View (HelperBrowserEngine& owner);
            ~View() override;

            void embed (unsigned long windowId);
            /** Lets go of the plug, whose window may be gone already. */
            void removeEmbedded();
            void resized() override;

        private:
            class WindowErrorFilter;

            HelperBrowserEngine& owner;
            std::unique_ptr<WindowErrorFilter> errorFilter;
            std::unique_ptr<juce::XEmbedComponent> embedded;
            bool helperShowing = true;

            using juce::ComponentMovementWatcher::componentMovedOrResized;
            using juce::ComponentMovementWatcher::componentVisibilityChanged;
            void componentMovedOrResized (bool, bool) override {}
            void componentPeerChanged() override { showingMayHaveChanged(); }
            void componentVisibilityChanged() override { showingMayHaveChanged(); }
            void handleAsyncUpdate() override { updateShowing(); }
            void showingMayHaveChanged();
            void updateShowing();
        };

        Client& client;
        HelperProcess helper;
        View view;
        std::map<std::uint32_t, EvaluationCallback> pendingEvaluations;
        std::uint32_t nextEvaluationId = 1;

        void handle (const HelperMessage& message);
        void answerResourceRequest (std::uint32_t id, const juce::String& url);
        void finishEvaluation (std::uint32_t id, const EvaluationResult& result);
        void helperEnded (const juce::String& reason);
    };
}
