/*
 * Serves a page and one ES module from memory to a browser engine and keeps a record of each
 * callback. The constructor fills resources, handleResourceRequest answers from that map, and the
 * page's script reports back through the window.__JUCE__ shim from settings(); its messages land
 * in messages, while load outcomes land in loadsFinished or loadsFailed.
 */
#include "helpers/TestPageClient.h"

namespace pendrift::test
{
    namespace
    {
        // Takes the text's UTF-8 bytes, counted without the terminating null, so "abc" gives three
        // bytes.
        webview::BrowserEngine::Resource makeResource (const juce::String& text, const juce::String& mimeType)
        {
            const auto* bytes = reinterpret_cast<const std::byte*> (text.toRawUTF8());
            return { { bytes, bytes + text.getNumBytesAsUTF8() }, mimeType };
        }

        const auto page = R"(<!doctype html>
<html>
<body style="margin: 0; background: #2a6f97; color: #ffffff; font: 40px sans-serif">
<h1 id="title">loading</h1>
<input id="name" style="position: absolute; left: 20px; top: 300px; width: 300px; font: 24px sans-serif">
<script type="module">
import { greeting } from "./js/greeting.js";
document.getElementById ("title").textContent = greeting;
window.__JUCE__.addEventListener ("ping", payload => window.__JUCE__.postMessage ("pong:" + payload.n));
window.__JUCE__.postMessage ("loaded:" + greeting);
</script>
</body>
</html>
)";

        const auto module = R"(export const greeting = "hello from a module";
)";

        // postMessage forwards to the WebKit message handler named __JUCE__, and emitByBackend
        // parses the JSON and calls the listener added for that id, or nothing if none was added.
        const auto userScript = R"(
window.__JUCE__ = {
    listeners: new Map(),
    postMessage (message) { window.webkit.messageHandlers.__JUCE__.postMessage (message); },
    addEventListener (id, listener) { this.listeners.set (id, listener); },
    emitByBackend (id, json) { this.listeners.get (id)?.(JSON.parse (json)); }
};
)";
    }

    TestPageClient::TestPageClient()
    {
        resources[root] = makeResource (page, "text/html");
        resources[moduleUrl] = makeResource (module, "text/javascript");
    }

    webview::BrowserEngine::Settings TestPageClient::settings()
    {
        return { userScript, {} };
    }

    void TestPageClient::handleMessageFromPage (const juce::String& message)
    {
        messages.add (message);
    }

    std::optional<webview::BrowserEngine::Resource> TestPageClient::handleResourceRequest (const juce::String& url)
    {
        // Recorded before the lookup, so requests also lists URLs that got no resource.
        requests.add (url);
        const auto found = resources.find (url);

        if (found == resources.end())
            return std::nullopt;

        return found->second;
    }

    void TestPageClient::handlePageLoadFinished (const juce::String& url)
    {
        loadsFinished.add (url);
    }

    void TestPageClient::handlePageLoadFailed (const juce::String& url, const juce::String& error)
    {
        loadsFailed.add (url + " " + error);
    }
}
