// The X11 declarations, to keep a dead helper's window from taking the host down.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "webview/HelperBrowserEngine.h"

#include "presets/BoundedJson.h"
#include "presets/WellFormedText.h"

#include <algorithm>
#include <utility>

namespace pendrift::webview
{
    namespace
    {
        constexpr auto stoppedNotice = "The editor stopped; close and reopen this window";

        /** The helper's text as a string that is safe to step through: its bytes are not trusted
            to be UTF-8, so faults are repaired (each becomes U+FFFD) as they arrive. */
        juce::String fromUtf8 (const std::string& text)
        {
            return WellFormedText::fromUtf8 (text.data(), text.size());
        }
    }

    HelperBrowserEngine::HelperBrowserEngine (Client& clientToUse, const Settings& settingsToUse, const juce::File& helperExecutable,
                                              Clock clockToUse, WindowViewability windowViewabilityToUse)
        : client (clientToUse),
          settings (settingsToUse),
          executable (helperExecutable),
          clock (std::move (clockToUse)),
          windowViewability (std::move (windowViewabilityToUse)),
          view (*this),
          background (settingsToUse.backgroundColour.isTransparent() ? std::nullopt
                                                                      : std::optional (settingsToUse.backgroundColour.withAlpha (1.0f)))
    {
        startHelper();
    }

    HelperBrowserEngine::~HelperBrowserEngine() = default;

    void HelperBrowserEngine::startHelper()
    {
        helper = std::make_unique<HelperProcess> (
            executable,
            [this] (const HelperMessage& message) { handle (message); },
            [this] (const juce::String& reason) { helperEnded (reason); });

        helper->send ({ HelperMessage::Type::setUserScript, 0, { settings.userScript.toStdString() } });

        if (background)
            helper->send ({ HelperMessage::Type::setBackgroundColour, background->getARGB(), {} });

        view.helperStarted();
        view.repaint();
    }

    bool HelperBrowserEngine::restartAllowedAt (juce::int64 now)
    {
        // Restarts that the clock puts in the future were counted before it was set back; they
        // would hold the editor down for as long as the clock was moved, so they are forgotten.
        const auto expired = [now] (juce::int64 restart) { return now - restart >= restartPeriodMs || restart > now; };
        restartTimes.erase (std::remove_if (restartTimes.begin(), restartTimes.end(), expired), restartTimes.end());

        return restartTimes.size() < static_cast<std::size_t> (maximumRestarts);
    }

    juce::String HelperBrowserEngine::getStoppedNotice()
    {
        if (restartAllowedAt (clock()))
            return stoppedNotice;

        // Past the restart limit, reopening brings the editor back from the end of the period
        // since the oldest restart counted. Whole seconds, rounded up: the time shown follows from
        // that restart alone, so it does not move between repaints.
        constexpr juce::int64 second = 1000;
        const auto allowedAt = (restartTimes.front() + restartPeriodMs + second - 1) / second * second;
        return juce::String (stoppedNotice) + " after " + juce::Time (allowedAt).formatted ("%H:%M:%S");
    }

    void HelperBrowserEngine::restartIfWanted()
    {
        if (! restartWanted)
            return;

        const auto now = clock();

        // Refused quietly: the helper's end said when it would come back. It stays wanted, so
        // the view showing again once the period has passed tries again.
        if (! restartAllowedAt (now))
            return;

        restartWanted = false;
        restartTimes.push_back (now);
        juce::Logger::writeToLog ("Pendrift browser helper restarted (" + juce::String ((int) restartTimes.size()) + " of "
                                  + juce::String (maximumRestarts) + " restarts allowed within a minute)");

        startHelper();

        if (currentURL.isNotEmpty())
            helper->send ({ HelperMessage::Type::navigate, 0, { currentURL.toStdString() } });
    }

    void HelperBrowserEngine::goToURL (const juce::String& url)
    {
        currentURL = url;
        helper->send ({ HelperMessage::Type::navigate, 0, { url.toStdString() } });
    }

    void HelperBrowserEngine::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
    {
        if (! helper->isRunning())
        {
            if (callback != nullptr)
                callback ({ false, {}, "the browser helper is not running" });

            return;
        }

        const auto id = nextEvaluationId++;

        if (callback != nullptr)
            pendingEvaluations[id] = std::move (callback);

        helper->send ({ HelperMessage::Type::evaluate, id, { script.toStdString() } });
    }

    void HelperBrowserEngine::handle (const HelperMessage& message)
    {
        using Type = HelperMessage::Type;

        switch (message.type)
        {
            case Type::ready:
                view.embed (static_cast<unsigned long> (std::strtoul (message.field (0).c_str(), nullptr, 10)));
                break;

            case Type::pageMessage:
                client.handleMessageFromPage (fromUtf8 (message.field (0)));
                break;

            case Type::resourceRequest:
                answerResourceRequest (message.id, fromUtf8 (message.field (0)));
                break;

            case Type::evaluationSucceeded:
            {
                const auto& json = message.field (0);
                finishEvaluation (message.id, { true, json.empty() ? juce::var() : BoundedJson::fromString (fromUtf8 (json)), {} });
                break;
            }

            case Type::evaluationFailed:
                finishEvaluation (message.id, { false, {}, fromUtf8 (message.field (0)) });
                break;

            case Type::loadFinished:
                client.handlePageLoadFinished (fromUtf8 (message.field (0)));
                break;

            case Type::loadFailed:
                client.handlePageLoadFailed (fromUtf8 (message.field (0)), fromUtf8 (message.field (1)));
                break;

            // Commands travel the other way only.
            case Type::setUserScript:
            case Type::navigate:
            case Type::evaluate:
            case Type::resourceFound:
            case Type::resourceNotFound:
            case Type::setVisible:
            case Type::setBackgroundColour:
            default:
                break;
        }
    }

    void HelperBrowserEngine::answerResourceRequest (std::uint32_t id, const juce::String& url)
    {
        const auto resource = client.handleResourceRequest (url);

        if (! resource.has_value())
        {
            helper->send ({ HelperMessage::Type::resourceNotFound, id, {} });
            return;
        }

        std::string bytes (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());
        helper->send ({ HelperMessage::Type::resourceFound, id, { resource->mimeType.toStdString(), std::move (bytes) } });
    }

    void HelperBrowserEngine::finishEvaluation (std::uint32_t id, const EvaluationResult& result)
    {
        const auto found = pendingEvaluations.find (id);

        if (found == pendingEvaluations.end())
            return;

        const auto callback = std::move (found->second);
        pendingEvaluations.erase (found);
        callback (result);
    }

    void HelperBrowserEngine::helperEnded (const juce::String& reason)
    {
        // One that never showed its window cannot run here at all. A view that JUCE shows in a host
        // window that is not mapped waits for the window, as a hidden one does.
        restartWanted = view.isEmbedding();
        const auto showing = view.isShowingInHostWindow();
        const auto allowed = restartWanted && restartAllowedAt (clock());
        juce::Logger::writeToLog ("Pendrift browser helper " + reason
                                  + (! restartWanted ? juce::String ("; the editor stays blank")
                                     : ! allowed     ? "; not restarted, as it was restarted " + juce::String (maximumRestarts)
                                                           + " times within a minute: a new one starts when the editor shows again after that minute"
                                     : showing       ? juce::String ("; starting a new one")
                                                     : juce::String ("; it starts again when the editor shows")));
        view.removeEmbedded();
        view.repaint();

        // Not from in here: the helper's own end is still being reported.
        if (allowed && showing)
            view.restartWhenShowing();

        // The callbacks may destroy this engine, so none of its members is touched after them.
        const auto unanswered = std::move (pendingEvaluations);
        pendingEvaluations.clear();

        for (const auto& [id, callback] : unanswered)
            callback ({ false, {}, "the browser helper " + reason });
    }

    //==============================================================================
    /** While it lives, X errors about the helper's window are ignored and every other error goes
        to the handler that was there before. The helper owns that window and may destroy it (or
        die) at any moment, so the embedder's requests on it can fail; hosts that embed plug-ins
        often keep Xlib's default handler, which would end the host on such an error. Filters of
        several editors share one handler. */
    class HelperBrowserEngine::View::WindowErrorFilter
    {
    public:
        explicit WindowErrorFilter (unsigned long windowToIgnore) : window (windowToIgnore)
        {
            if (filteredWindows().empty())
                previousHandler() = juce::X11Symbols::getInstance()->xSetErrorHandler (filter);

            filteredWindows().push_back (window);
        }

        ~WindowErrorFilter()
        {
            // Errors of the requests made so far arrive now, while the window is still filtered.
            if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
                juce::X11Symbols::getInstance()->xSync (display, False);

            auto& windows = filteredWindows();
            windows.erase (std::find (windows.begin(), windows.end(), window));

            if (windows.empty())
            {
                auto* symbols = juce::X11Symbols::getInstance();

                // Whoever replaced this handler in the meantime keeps theirs.
                if (const auto current = symbols->xSetErrorHandler (previousHandler()); current != filter)
                    symbols->xSetErrorHandler (current);

                previousHandler() = nullptr;
            }
        }

    private:
        static int filter (::Display* display, XErrorEvent* event)
        {
            const auto& windows = filteredWindows();

            if (std::find (windows.begin(), windows.end(), event->resourceid) != windows.end())
                return 0;

            return previousHandler() != nullptr ? previousHandler() (display, event) : 0;
        }

        // The message thread is the only one that embeds windows and the one Xlib reports on.
        static std::vector<unsigned long>& filteredWindows()
        {
            static std::vector<unsigned long> windows;
            return windows;
        }

        static XErrorHandler& previousHandler()
        {
            static XErrorHandler handler = nullptr;
            return handler;
        }

        const unsigned long window;
    };

    /** The embedded plug. Where its window does not cover it yet, it shows the page's background
        rather than JUCE's light grey. */
    class HelperBrowserEngine::View::Plug final : public juce::XEmbedComponent
    {
    public:
        Plug (unsigned long windowId, std::optional<juce::Colour> backgroundToUse)
            : juce::XEmbedComponent (windowId, true, false), background (backgroundToUse)
        {
        }

        void paint (juce::Graphics& g) override
        {
            if (background)
                g.fillAll (*background);
            else
                juce::XEmbedComponent::paint (g);
        }

    private:
        const std::optional<juce::Colour> background;
    };

    HelperBrowserEngine::View::View (HelperBrowserEngine& ownerToUse)
        : juce::ComponentMovementWatcher (this), owner (ownerToUse)
    {
        startTimer (viewabilityCheckIntervalMs);
    }

    void HelperBrowserEngine::View::embed (unsigned long windowId)
    {
        removeEmbedded();
        errorFilter = std::make_unique<WindowErrorFilter> (windowId);
        embedded = std::make_unique<Plug> (windowId, owner.background);
        addAndMakeVisible (*embedded);
        embedded->setBounds (getLocalBounds());
        updateShowing();
    }

    HelperBrowserEngine::View::~View()
    {
        // The helper may have died a moment ago, before its end was read from the channel.
        removeEmbedded();
    }

    void HelperBrowserEngine::View::removeEmbedded()
    {
        if (embedded == nullptr)
            return;

        // JUCE's XEmbedComponent answers each change of the plug window's size with a message that
        // refers to it by address, and one still waiting when it is deleted runs on freed memory: a
        // host that closes the editor, or a helper that dies, just after the plug's window changed
        // size would crash. So it lets go of the window first, which ends those messages, and is
        // deleted by a message of its own, after those already posted. A message that never runs,
        // as JUCE shuts down, leaves it to the end of the process: deleting it then would ask the X
        // server about windows that are gone.
        embedded->removeClient();
        removeChildComponent (embedded.get());
        juce::MessageManager::callAsync ([plug = embedded.release()] { delete plug; });
        errorFilter.reset();
    }

    void HelperBrowserEngine::View::helperStarted()
    {
        helperShowing = true;
    }

    // Until the helper has shown its window, and while none runs; with a notice while one that
    // showed the page is down.
    void HelperBrowserEngine::View::paint (juce::Graphics& g)
    {
        if (owner.background)
            g.fillAll (*owner.background);

        if (! owner.isStopped())
            return;

        g.setColour (owner.background ? owner.background->contrasting (0.7f) : juce::Colours::grey);
        g.setFont (16.0f);
        g.drawFittedText (owner.getStoppedNotice(), getLocalBounds().reduced (20), juce::Justification::centred, 3);
    }

    void HelperBrowserEngine::View::resized()
    {
        if (embedded != nullptr)
            embedded->setBounds (getLocalBounds());
    }

    // Hosts go through passing states while they put an editor up (JUCE's VST3 wrapper puts its
    // window on the desktop first and makes it visible after); a plug hidden and shown again in one
    // go stayed unmapped in a host, page hidden and window black. So a hide waits for the message
    // loop, where a show that follows at once cancels it, and a show goes at once.
    void HelperBrowserEngine::View::showingMayHaveChanged()
    {
        if (isShowingInHostWindow())
            updateShowing();
        else
            triggerAsyncUpdate();
    }

    void HelperBrowserEngine::View::updateShowing()
    {
        cancelPendingUpdate();
        const auto showing = isShowingInHostWindow();

        if (showing != clientToldShowing)
        {
            clientToldShowing = showing;
            owner.client.handleViewShowingChanged();
        }

        // A helper that died while the view was hidden comes back now (and starts out shown).
        if (showing)
            owner.restartIfWanted();

        if (showing == helperShowing)
            return;

        helperShowing = showing;
        owner.helper->send ({ HelperMessage::Type::setVisible, showing ? 1u : 0u, {} });
    }

    void HelperBrowserEngine::View::requestFrame()
    {
        frameWanted = true;

        if (getTimerInterval() != frameIntervalMs)
            startTimer (frameIntervalMs);
    }

    // JUCE tells of its own components' changes, but not of a minimised window or of the host's
    // windows: those show in the X server's map state of the window that holds this view, which is
    // viewable only while it and every window above it are mapped.
    void HelperBrowserEngine::View::timerCallback()
    {
        checkHostWindow();

        if (std::exchange (frameWanted, false))
            owner.client.handleDisplayFrame();

        if (! frameWanted && getTimerInterval() != viewabilityCheckIntervalMs)
            startTimer (viewabilityCheckIntervalMs);
    }

    void HelperBrowserEngine::View::checkHostWindow()
    {
        // Without a window JUCE's own answer stands.
        auto* peer = getPeer();
        viewable = peer == nullptr || owner.windowViewability (*peer);

        if (isShowingInHostWindow() != clientToldShowing)
            showingMayHaveChanged();
    }

    bool HelperBrowserEngine::isViewableOnXServer (juce::ComponentPeer& peer)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return true;

        XWindowAttributes attributes {};
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer.getNativeHandle(), &attributes) == 0)
            return true;

        return attributes.map_state == IsViewable;
    }

    //==============================================================================
    std::unique_ptr<BrowserEngine> createPlatformBrowserEngine (BrowserEngine::Client& client, const BrowserEngine::Settings& settings)
    {
        return std::make_unique<HelperBrowserEngine> (client, settings);
    }
}
