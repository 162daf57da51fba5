#include "helpers/MessageLoop.h"
#include "webview/HelperBrowserEngine.h"

#include <gtest/gtest.h>

namespace
{
    using pendrift::webview::BrowserEngine;

    struct PageMessages : BrowserEngine::Client
    {
        void handleMessageFromPage (const juce::String& message) override { messages.add (message); }
        std::optional<BrowserEngine::Resource> handleResourceRequest (const juce::String&) override { return {}; }
        void handlePageLoadFinished (const juce::String&) override {}
        void handlePageLoadFailed (const juce::String&, const juce::String&) override {}
        void handleViewShowingChanged() override {}
        void handleDisplayFrame() override {}

        juce::StringArray messages;
    };
}

// A helper that sends one page message whose text is not UTF-8: a Latin-1 letter, then a backslash
// and a lead byte cut off at the end, the text that once made the JSON guard read past it. It then
// waits for the channel to close.
TEST (HelperText, textFromTheHelperArrivesAsValidText)
{
    juce::TemporaryFile script;
    ASSERT_TRUE (script.getFile().replaceWithText ("#!/bin/sh\n"
                                                   "printf '\\024\\000\\000\\000\\101\\000\\000\\000\\000\\001\\000\\000\\000"
                                                   "\\007\\000\\000\\000Caf\\351 \\134\\360' >&4\n"
                                                   "cat <&3 >/dev/null\n",
                                                   false, false, "\n"));
    ASSERT_TRUE (script.getFile().setExecutePermission (true));

    PageMessages client;
    pendrift::webview::HelperBrowserEngine engine (client, {}, script.getFile());

    ASSERT_TRUE (pendrift::test::runMessageLoopUntil ([&] { return ! client.messages.isEmpty(); }, 10000));
    EXPECT_EQ (client.messages[0], juce::String (juce::CharPointer_UTF8 ("Caf\xef\xbf\xbd \\\xef\xbf\xbd")));
}
