#pragma once

#include "webview/BrowserEngine.h"
#include "webview/HelperProcess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace pendrift::webview
{
    /** The Linux engine: WebKitGTK runs in a helper process, whose web view sits in a GtkPlug that
        the view component embeds with XEmbed. The plug-in itself links neither GTK nor WebKit, so
        hosts that refuse GTK in their own process still load it.

        A helper that cannot start leaves the view blank, with one log line. One that showed a page
        and then died (killed, crashed, or its WebKit web process gone) is started again, at once if
        the view is showing and else when it next shows, and goes back to the last page asked for;
        at most maximumRestarts times within restartPeriodMs, so that a helper that keeps dying
        does not spin. Past that limit the view says that the editor stopped and from what time
        reopening it brings it back, and the next time it shows once the period has passed, a new
        helper starts. Each end and each restart is one log line; scripts evaluated while no helper
        runs fail at once. */
    class HelperBrowserEngine final : public BrowserEngine
    {
    public:
        /** The time of day, in milliseconds since 1970 as juce::Time::currentTimeMillis gives it:
            the restart limit counts with it, and the view's notice says by it from when reopening
            brings the editor back. */
        using Clock = std::function<juce::int64()>;

        /** Whether the X window of this peer, which holds the view, can be seen: it and every
            window above it mapped. Hosts hide their windows behind JUCE's back, so the view asks
            this every viewabilityCheckIntervalMs. */
        using WindowViewability = std::function<bool (juce::ComponentPeer&)>;

        HelperBrowserEngine (Client& client, const Settings& settings,
                             const juce::File& helperExecutable = HelperProcess::getDefaultExecutable(),
                             Clock clock = juce::Time::currentTimeMillis,
                             WindowViewability windowViewability = isViewableOnXServer);
        ~HelperBrowserEngine() override;

        juce::Component* getViewComponent() override { return &view; }
        void goToURL (const juce::String& url) override;
        void evaluateJavascript (const juce::String& script, EvaluationCallback callback) override;
        bool isViewShowing() const override { return view.isShowingInHostWindow(); }
        void requestDisplayFrame() override { view.requestFrame(); }

        /** The helper's process id while it runs, else 0. */
        pid_t getHelperProcessId() const { return helper->getProcessId(); }

        static constexpr int maximumRestarts = 3;
        static constexpr juce::int64 restartPeriodMs = 60 * 1000;

        /** The X server's map state of the peer's window. */
        static bool isViewableOnXServer (juce::ComponentPeer& peer);

    private:
        friend class HelperBrowserEngineProbe;

        /** Holds the embedded plug once the helper has reported it, and tells the helper and the
            client when the view starts or stops showing. Its timer gives the client its display
            frames, and looks at the X server now and then for a host window hidden behind JUCE's
            back. */
        class View final : public juce::Component,
                           private juce::ComponentMovementWatcher,
                           private juce::AsyncUpdater,
                           private juce::Timer
        {
        public:
            explicit View (HelperBrowserEngine& owner);
            ~View() override;

            void embed (unsigned long windowId);
            /** Lets go of the plug, whose window may be gone already. */
            void removeEmbedded();
            /** A new helper shows its page until told otherwise. */
            void helperStarted();
            /** Whether the running helper has shown its window, which the view then holds. */
            bool isEmbedding() const { return embedded != nullptr; }
            /** Starts the wanted restart from the message loop, if the view is showing by then. */
            void restartWhenShowing() { triggerAsyncUpdate(); }
            void paint (juce::Graphics&) override;
            void resized() override;

            /** Showing as JUCE sees it, and its window viewable on the X server: a host that hides
                or closes its window unmaps it (some hide a closed plug-in window and keep the
                editor), and JUCE's components hear nothing of that. */
            bool isShowingInHostWindow() const { return viewable && isShowing(); }
            void requestFrame();

            static constexpr int frameIntervalMs = 1000 / 60;
            static constexpr int viewabilityCheckIntervalMs = 100;

        private:
            friend class HelperBrowserEngineProbe;
            class WindowErrorFilter;
            class Plug;

            HelperBrowserEngine& owner;
            std::unique_ptr<WindowErrorFilter> errorFilter;
            std::unique_ptr<Plug> embedded;
            bool helperShowing = true;
            bool viewable = true;
            bool clientToldShowing = false;
            bool frameWanted = false;

            using juce::ComponentMovementWatcher::componentMovedOrResized;
            using juce::ComponentMovementWatcher::componentVisibilityChanged;
            void componentMovedOrResized (bool, bool) override {}
            void componentPeerChanged() override { showingMayHaveChanged(); }
            void componentVisibilityChanged() override { showingMayHaveChanged(); }
            void handleAsyncUpdate() override { updateShowing(); }
            void timerCallback() override;
            void checkHostWindow();
            void showingMayHaveChanged();
            void updateShowing();
        };

        Client& client;
        const Settings settings;
        const juce::File executable;
        const Clock clock;
        const WindowViewability windowViewability;
        std::unique_ptr<HelperProcess> helper;
        View view;
        std::map<std::uint32_t, EvaluationCallback> pendingEvaluations;
        std::uint32_t nextEvaluationId = 1;

        // What the view shows until the page paints, when the settings give one.
        const std::optional<juce::Colour> background;

        // The page the view should show, loaded again by a restarted helper.
        juce::String currentURL;
        bool restartWanted = false;
        std::deque<juce::int64> restartTimes;

        void startHelper();
        bool restartAllowedAt (juce::int64 now);
        /** What the view says while no helper runs that should: when reopening it brings the
            editor back, if not at once. */
        juce::String getStoppedNotice();
        void restartIfWanted();
        bool isStopped() const { return restartWanted && ! helper->isRunning(); }
        void handle (const HelperMessage& message);
        void answerResourceRequest (std::uint32_t id, const juce::String& url);
        void finishEvaluation (std::uint32_t id, const EvaluationResult& result);
        void helperEnded (const juce::String& reason);
    };
}
