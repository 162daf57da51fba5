/*
 * Creates browser engines through one process-wide factory: create uses the installed factory when
 * it tests true, and otherwise builds the platform's engine. setFactory replaces the installed
 * factory.
 */
#include "webview/BrowserEngine.h"

namespace pendrift::webview
{
    namespace
    {
        BrowserEngine::Factory& installedFactory()
        {
            static BrowserEngine::Factory factory;
            return factory;
        }
    }

    std::unique_ptr<BrowserEngine> BrowserEngine::create (Client& client, const Settings& settings)
    {
        if (const auto& factory = installedFactory())
            return factory (client, settings);

        return createPlatformBrowserEngine (client, settings);
    }

    void BrowserEngine::setFactory (Factory factory)
    {
        installedFactory() = std::move (factory);
    }
}
