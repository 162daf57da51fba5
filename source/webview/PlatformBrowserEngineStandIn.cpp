/*
 * Supplies a browser engine that has no view, ignores navigation and fails every evaluation, so
 * callers of createPlatformBrowserEngine still get an object that answers.
 */
#include "webview/BrowserEngine.h"

namespace pendrift::webview
{
    namespace
    {
        /** Shows nothing; stands in until the platform's engine is built. */
        class BlankEngine final : public BrowserEngine
        {
        public:
            juce::Component* getViewComponent() override { return nullptr; }
            void goToURL (const juce::String&) override {}

            void evaluateJavascript (const juce::String&, EvaluationCallback callback) override
            {
                // A null callback is skipped; otherwise it is called at once with failure, an
                // empty value and the error text.
                if (callback != nullptr)
                    callback ({ false, {}, "no browser engine" });
            }
        };
    }

    std::unique_ptr<BrowserEngine> createPlatformBrowserEngine (BrowserEngine::Client&, const BrowserEngine::Settings&)
    {
        return std::make_unique<BlankEngine>();
    }
}
