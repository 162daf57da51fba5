#pragma once

#include "webview/HelperBrowserEngine.h"

#include <vector>

namespace pendrift::webview
{
    /** What the engine tests reach inside the engine: the host window's check on demand, instead
        of at the view's next poll; commands to the helper in one piece; and the engine's state, for
        the report of a failed test. Only the tests build this. */
    class HelperBrowserEngineProbe
    {
    public:
        /** Looks at the host window now, as the view's timer does now and then. */
        static void checkHostWindow (HelperBrowserEngine& engine) { engine.view.checkHostWindow(); }

        /** Sends the commands so that the helper reads them all at once. */
        static void sendTogether (HelperBrowserEngine& engine, const std::vector<HelperMessage>& messages)
        {
            engine.helper->sendTogether (messages);
        }

        /** What the view paints while the helper is down. */
        static juce::String stoppedNotice (HelperBrowserEngine& engine) { return engine.getStoppedNotice(); }

        static juce::String describe (HelperBrowserEngine& engine)
        {
            const auto& view = engine.view;
            const auto yesNo = [] (bool b) { return juce::String (b ? "yes" : "no"); };

            return "helper process " + juce::String (engine.helper->getProcessId())
                   + ", plug embedded " + yesNo (view.isEmbedding())
                   + ", view showing for JUCE " + yesNo (view.isShowing())
                   + ", host window viewable " + yesNo (view.viewable)
                   + ", client told showing " + yesNo (view.clientToldShowing)
                   + ", helper last told " + (view.helperShowing ? "shown" : "hidden")
                   + ", restart wanted " + yesNo (engine.restartWanted)
                   + ", restarts within the period " + juce::String ((int) engine.restartTimes.size())
                   + ", page " + engine.currentURL.quoted();
        }
    };
}
