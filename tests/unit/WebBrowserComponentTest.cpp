/*
 * Exercises juce::WebBrowserComponent against a recording test engine installed for each test. The
 * engine keeps the injected user script, navigations, events sent to the page and evaluated
 * scripts. It also lets the test act as the page by invoking native functions, emitting or posting
 * raw messages and requesting resources. Each test builds the component from Options, then reads
 * what reached the engine through engines.engine(). Events reach the page only while the component
 * is visible, so tests expecting completions or emitted events call setVisible(true) first. One
 * test runs the generated script in node to check it works as real JavaScript.
 */
#include "helpers/HostileInputs.h"
#include "helpers/JucePrinters.h"
#include "helpers/LogCapture.h"
#include "helpers/MessageLoop.h"
#include "helpers/ScopedEnvironment.h"
#include "helpers/TestBrowserEngine.h"
#include "webview/JuceWebBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using pendrift::test::LogCapture;
using pendrift::test::TestBrowserEngine;
using Browser = juce::WebBrowserComponent;

namespace
{
    // Builds a var holding an array, so expected values compare through the same JSON text as the
    // data read back.
    juce::var arrayOf (std::initializer_list<juce::var> items)
    {
        return juce::Array<juce::var> (items);
    }

    // Single-line JSON text, used to compare vars of any shape by their text.
    juce::String json (const juce::var& value)
    {
        return juce::JSON::toString (value, true);
    }

    /** The initialisation data that the injected script assigns, read back out of it. */
    juce::var initialisationDataIn (const juce::String& script)
    {
        // Relies on the assignment being followed by a semicolon and a newline; only the JSON
        // between the two is parsed.
        return juce::JSON::parse (script.fromFirstOccurrenceOf ("const initialisationData = ", false, false)
                                      .upToFirstOccurrenceOf (";\n", false, false));
    }

    /** A provider shaped like the editor's: a table of paths, and a log line for anything else. */
    std::optional<Browser::Resource> serveFromTable (const juce::String& path)
    {
        // Copies the characters without the terminating null, so a served body holds exactly the
        // text.
        const auto bytes = [] (const char* text)
        {
            const auto* begin = reinterpret_cast<const std::byte*> (text);
            return std::vector<std::byte> (begin, begin + std::strlen (text));
        };

        // Only exact paths match, so a path carrying a query string falls through to the log line.
        if (path == "/")
            return Browser::Resource { bytes ("<html></html>"), "text/html" };

        if (path == "/js/juce/index.js")
            return Browser::Resource { bytes ("export {};"), "text/javascript" };

        // The request test expects exactly this line for every path the table lacks.
        juce::Logger::writeToLog ("Resource not found: " + path);
        return std::nullopt;
    }

    juce::String textOf (const std::vector<std::byte>& data)
    {
        // The length is passed explicitly because the bytes carry no terminator.
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data.data()), (int) data.size());
    }
}

TEST (WebBrowserComponent, injectsTheIntegrationScriptWithTheNamesOfEverythingRegistered)
{
    // The installer is created before the component, and the engine the component then uses is
    // read back through it.
    TestBrowserEngine::Installer engines;
    juce::WebSliderRelay slider { "rate" };
    juce::WebComboBoxRelay comboBox { "era" };
    juce::WebToggleButtonRelay toggle { "sync" };

    // Registering the same initialisation key twice keeps both values, in order, as an array, as
    // the expected "extra" entry shows.
    const Browser browser (Browser::Options {}
                               .withNativeIntegrationEnabled()
                               .withOptionsFrom (slider)
                               .withOptionsFrom (comboBox)
                               .withOptionsFrom (toggle)
                               .withNativeFunction ("getPresetList", [] (auto&, auto) {})
                               .withNativeFunction ("loadPreset", [] (auto&, auto) {})
                               .withEventListener ("custom", [] (auto) {})
                               .withInitialisationData ("extra", 1)
                               .withInitialisationData ("extra", "two")
                               .withUserScript ("window.userScriptRan = true;"));

    // The placeholder must be replaced by real data, and the user's script must come after the
    // integration object it may rely on.
    const auto script = engines.engine().settings.userScript;
    EXPECT_FALSE (script.contains ("__JUCE_INITIALISATION_DATA__"));
    EXPECT_GT (script.indexOf ("window.userScriptRan"), script.indexOf ("window.__JUCE__ = {"));

    const auto data = initialisationDataIn (script);
    // Each relay adds its name to its own list and an event id made of a prefix and that name;
    // functions and listeners appear in registration order.
    const std::pair<const char*, juce::var> expected[] = {
        { "__juce__platform", arrayOf ({ "linux" }) },
        { "__juce__functions", arrayOf ({ "getPresetList", "loadPreset" }) },
        { "__juce__registeredGlobalEventIds", arrayOf ({ "__juce__sliderrate", "__juce__comboBoxera", "__juce__togglesync", "custom" }) },
        { "__juce__sliders", arrayOf ({ "rate" }) },
        { "__juce__toggles", arrayOf ({ "sync" }) },
        { "__juce__comboBoxes", arrayOf ({ "era" }) },
        { "extra", arrayOf ({ 1, "two" }) },
    };

    for (const auto& [name, value] : expected)
        EXPECT_EQ (json (data[name]), json (value)) << name;
}

TEST (WebBrowserComponent, injectsNothingUnlessEnabledAndAlwaysEveryListTheLibraryReads)
{
    TestBrowserEngine::Installer engines;

    {
        // Without withNativeIntegrationEnabled no script is injected at all.
        const Browser browser (Browser::Options {});
        EXPECT_TRUE (engines.engine().settings.userScript.isEmpty());
    }

    // With nothing registered the page library still finds every list it reads.
    const Browser browser (Browser::Options {}.withNativeIntegrationEnabled());
    const auto data = initialisationDataIn (engines.engine().settings.userScript);

    // Each list is present as an empty array rather than missing.
    for (const auto* name : { "__juce__functions", "__juce__registeredGlobalEventIds", "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" })
        EXPECT_EQ (json (data[name]), "[]") << name;
}

TEST (WebBrowserComponent, nativeFunctionsAnswerEachCallOnceWithResultsOfEveryKind)
{
    TestBrowserEngine::Installer engines;

    // The object is handed to a var in the table below through release(); that var's reference
    // keeps it alive.
    auto resultObject = std::make_unique<juce::DynamicObject>();
    resultObject->setProperty ("success", true);
    resultObject->setProperty ("name", "Warm");

    struct Case
    {
        const char* name;
        juce::var result;
        const char* resultJson;
    };

    // Each case pairs a function's result with the JSON the page should receive, covering a bool,
    // an escaped quote, an array and an object.
    const Case cases[] = {
        { "isFactoryPreset", true, "true" },
        { "getCurrentPreset", "Warm \"1\"", R"("Warm \"1\"")" },
        { "getPresetList", arrayOf ({ "Default", "Warm" }), R"(["Default", "Warm"])" },
        { "loadPresetFromFile", resultObject.release(), R"({"success": true, "name": "Warm"})" },
    };

    juce::Array<juce::var> received;
    auto options = Browser::Options {}.withNativeIntegrationEnabled();

    for (const auto& c : cases)
        options = options.withNativeFunction (c.name, [&received, result = c.result] (const juce::Array<juce::var>& args, auto complete)
            {
                received.add (args);
                complete (result);
            });

    Browser browser (options);
    // Completions are sent like other events and only reach a visible browser, so it is shown
    // first.
    browser.setVisible (true);
    auto& page = engines.engine();

    // The promise id is the case index, so each completion can be matched to its case by position.
    for (int id = 0; id < (int) std::size (cases); ++id)
        page.pageInvokes (cases[id].name, { "first", 42 }, id);

    const auto completions = page.eventsFor ("__juce__complete");
    ASSERT_EQ (completions.size(), std::size (cases));

    for (int id = 0; id < (int) std::size (cases); ++id)
    {
        SCOPED_TRACE (cases[id].name);
        // Completions arrive in call order, each carrying the promise id it was given and the
        // function's result.
        EXPECT_EQ (completions[(size_t) id].payloadJson, R"({"promiseId": )" + juce::String (id) + R"(, "result": )" + cases[id].resultJson + "}");
        EXPECT_EQ (json (received[id]), R"(["first", 42])");
    }
}

TEST (WebBrowserComponent, aCallToAnUnknownFunctionIsLeftUnansweredAndHarmsNothing)
{
    TestBrowserEngine::Installer engines;
    int calls = 0;
    Browser browser (Browser::Options {}
                         .withNativeIntegrationEnabled()
                         .withNativeFunction ("known", [&calls] (auto&, auto complete)
                             {
                                 ++calls;
                                 complete (true);
                             }));
    browser.setVisible (true);
    auto& page = engines.engine();

    // Neither an unknown name nor an invoke message with no payload calls anything or answers the
    // page.
    page.pageInvokes ("unknown", {}, 0);
    page.pageEmits ("__juce__invoke", {}); // no name at all
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (page.pageEvents.empty());

    // A later valid call still works, showing the bad messages left nothing broken behind.
    page.pageInvokes ("known", {}, 1);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (page.eventsFor ("__juce__complete").size(), 1u);
}

TEST (WebBrowserComponent, aCompletionSendsOneAnswerPerCallFromTheMessageThreadAndNoneWhileHiddenOrAfterDestruction)
{
    TestBrowserEngine::Installer engines;
    Browser::NativeFunctionCompletion kept;
    auto browser = std::make_unique<Browser> (Browser::Options {}
                                                  .withNativeIntegrationEnabled()
                                                  .withNativeFunction ("later", [&kept] (auto&, auto complete) { kept = std::move (complete); }));
    browser->setVisible (true);
    auto& page = engines.engine();

    page.pageInvokes ("later", {}, 7);
    EXPECT_TRUE (page.pageEvents.empty()); // nothing until the function completes

    // Each call of the completion sends its own answer, so two calls give two.
    kept ("once");
    kept ("twice");
    EXPECT_EQ (page.eventsFor ("__juce__complete").size(), 2u);

    // A call from another thread is not sent at once; it is delivered once the message loop runs,
    // and then from the message thread.
    std::thread ([&kept] { kept ("elsewhere"); }).join();
    EXPECT_EQ (page.eventsFor ("__juce__complete").size(), 2u);
    ASSERT_TRUE (pendrift::test::runMessageLoopUntil ([&page] { return page.eventsFor ("__juce__complete").size() == 3u; }));
    EXPECT_TRUE (page.eventsFor ("__juce__complete")[2].onMessageThread);
    EXPECT_EQ (page.eventsFor ("__juce__complete")[2].payloadJson, R"({"promiseId": 7, "result": "elsewhere"})");

    // While hidden, the answer is dropped rather than queued.
    browser->setVisible (false);
    kept ("hidden");
    EXPECT_EQ (page.eventsFor ("__juce__complete").size(), 3u);

    // The completion outlives the browser; calling it afterwards must neither crash nor send
    // anything.
    browser.reset();
    kept ("gone"); // must not reach the destroyed browser
}

TEST (WebBrowserComponent, pageEventsReachTheirListenersAndMalformedMessagesAreIgnored)
{
    TestBrowserEngine::Installer engines;
    juce::StringArray heard;
    // Two listeners share one id, and both hear each event in registration order.
    const Browser browser (Browser::Options {}
                               .withNativeIntegrationEnabled()
                               .withEventListener ("ping", [&heard] (juce::var payload) { heard.add ("a " + json (payload)); })
                               .withEventListener ("ping", [&heard] (juce::var payload) { heard.add ("b " + json (payload)); })
                               .withEventListener ("other", [&heard] (juce::var) { heard.add ("other"); }));
    auto& page = engines.engine();

    page.pageEmits ("ping", arrayOf ({ 1, "x" }));
    // An event with no listener is dropped quietly.
    page.pageEmits ("nobody", 1);

    // Nesting deep enough to overflow JUCE's recursive parser is refused before it parses.
    const auto deep = pendrift::test::hostileInputs::deeplyNestedJson();

    // Each posted text is ignored: empty, not JSON, not an object, no event id, an empty event id,
    // and nesting too deep on its own or as a payload.
    for (const juce::String malformed : { juce::String(), juce::String ("not json"), juce::String ("[1, 2]"),
                                          juce::String (R"({"payload": 1})"), juce::String (R"({"eventId": ""})"),
                                          deep, R"({"eventId": "ping", "payload": )" + deep })
        page.pagePosts (malformed);

    // Only the well-formed ping reached the listeners.
    EXPECT_EQ (heard, juce::StringArray ({ R"(a [1, "x"])", R"(b [1, "x"])" }));
}

TEST (WebBrowserComponent, cutsTheRootOffRequestsAndHandsTheProviderThePath)
{
    TestBrowserEngine::Installer engines;
    juce::StringArray paths;
    // The provider records the path it is given, then serves from the table.
    const Browser browser (Browser::Options {}.withResourceProvider ([&paths] (const juce::String& path)
        {
            paths.add (path);
            return serveFromTable (path);
        }));
    auto& page = engines.engine();
    LogCapture log;

    // Every URL the provider serves starts with this root.
    EXPECT_EQ (Browser::getResourceProviderRoot(), "juce://juce.backend/");

    struct Case
    {
        const char* url;
        const char* path; // nullptr: the provider is not asked
        const char* body; // nullptr: no resource
    };

    // A missing trailing slash still maps to "/"; a query string is passed through; a different
    // host or scheme never reaches the provider.
    const Case cases[] = {
        { "juce://juce.backend/", "/", "<html></html>" },
        { "juce://juce.backend", "/", "<html></html>" },
        { "juce://juce.backend/js/juce/index.js", "/js/juce/index.js", "export {};" },
        { "juce://juce.backend/js/juce/index.js?v=2", "/js/juce/index.js?v=2", nullptr },
        { "juce://juce.backend/assets/missing.png", "/assets/missing.png", nullptr },
        { "juce://juce.backend.example/js/juce/index.js", nullptr, nullptr },
        { "https://juce.backend/", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        paths.clear();
        log.lines.clear();
        const auto resource = page.pageRequests (c.url);

        // The provider is asked once, with the part of the URL after the root, or not at all.
        EXPECT_EQ (paths, c.path != nullptr ? juce::StringArray (c.path) : juce::StringArray());
        ASSERT_EQ (resource.has_value(), c.body != nullptr);

        // When the provider is asked and finds nothing, its log line is the only trace.
        if (c.body != nullptr)
            EXPECT_EQ (textOf (resource->data), c.body);
        else if (c.path != nullptr)
            EXPECT_EQ (log.lines, juce::StringArray ("Resource not found: " + juce::String (c.path)));
    }

    // The MIME type set by the provider is passed on unchanged.
    EXPECT_EQ (page.pageRequests ("juce://juce.backend/js/juce/index.js")->mimeType, "text/javascript");
}

TEST (WebBrowserComponent, eventsAreSentOnlyWhileTheBrowserIsVisible)
{
    TestBrowserEngine::Installer engines;
    Browser browser (Browser::Options {}.withNativeIntegrationEnabled());
    auto& page = engines.engine();

    // Sent before the browser is shown, this one is dropped, like the third.
    browser.emitEventIfBrowserIsVisible ("ping", 1); // not made visible yet
    browser.setVisible (true);
    browser.emitEventIfBrowserIsVisible ("ping", 2);
    browser.setVisible (false);
    browser.emitEventIfBrowserIsVisible ("ping", 3);

    const auto sent = page.eventsFor ("ping");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].payloadJson, "2");
}

TEST (WebBrowserComponent, eventPayloadsReachThePageIntactWhateverTheirText)
{
    TestBrowserEngine::Installer engines;
    Browser browser (Browser::Options {}.withNativeIntegrationEnabled());
    browser.setVisible (true);

    // Quotes, a closing parenthesis, a backslash, an apostrophe, a newline, a closing script tag
    // and non-ASCII text, each of which would break a naively built string literal.
    const juce::String awkward = "\");alert(1);(\" \\ ' \n </script> \xc3\xa9";
    browser.emitEventIfBrowserIsVisible ("ping", awkward);

    const auto sent = engines.engine().eventsFor ("ping");
    ASSERT_EQ (sent.size(), 1u);
    // The payload the engine read back must equal the original text exactly.
    EXPECT_EQ (sent[0].payload.toString(), awkward);
}

TEST (WebBrowserComponent, aHiddenBrowserShowsABlankPageUnlessAskedToKeepIt)
{
    TestBrowserEngine::Installer engines;

    // Runs once without and once with the keep option; each pass builds a new browser on the same
    // installer.
    for (const auto keep : { false, true })
    {
        auto options = Browser::Options {};
        Browser browser (keep ? options.withKeepPageLoadedWhenBrowserIsHidden() : options);
        auto& page = engines.engine();

        // Showing the browser before any page is loaded records no navigation.
        browser.setVisible (true); // nothing loaded yet: nothing to unload
        browser.goToURL (Browser::getResourceProviderRoot());
        // Hiding unloads the page to about:blank unless keep was asked for.
        browser.setVisible (false); // a component off screen is not showing

        const auto expected = keep ? juce::StringArray ("juce://juce.backend/")
                                   : juce::StringArray ("juce://juce.backend/", "about:blank");
        EXPECT_EQ (page.navigations, expected) << (keep ? "kept" : "not kept");
    }
}

TEST (WebBrowserComponent, evaluatesScriptsAndReportsTheirResultOrError)
{
    TestBrowserEngine::Installer engines;
    Browser browser;
    // The engine's evaluator is replaced: it returns success with 2 for one script and a failure
    // with a message for every other.
    engines.engine().evaluate = [] (const juce::String& script) -> pendrift::webview::BrowserEngine::EvaluationResult
    {
        if (script == "1 + 1")
            return { true, 2, {} };

        return { false, {}, "ReferenceError: nope is not defined" };
    };

    juce::StringArray answers;
    // Records either the value or the error message from each result.
    const auto record = [&answers] (Browser::EvaluationResult result)
    {
        if (const auto* value = result.getResult())
            answers.add ("value " + json (*value));
        else
            answers.add ("error " + result.getError()->message);
    };

    browser.evaluateJavascript ("1 + 1", record);
    browser.evaluateJavascript ("nope", record);
    // With no callback the script is still sent, and its result goes nowhere.
    browser.evaluateJavascript ("ignored");

    EXPECT_EQ (answers, juce::StringArray ({ "value 2", "error ReferenceError: nope is not defined" }));
    // All three scripts reach the engine, in call order.
    EXPECT_EQ (engines.engine().otherScripts, juce::StringArray ({ "1 + 1", "nope", "ignored" }));
}

TEST (WebBrowserComponent, showsTheEngineViewOverItsWholeArea)
{
    TestBrowserEngine::Installer engines;
    Browser browser;
    // Sizing the browser must size the engine's view to fill it.
    browser.setSize (600, 480);

    auto* view = engines.engine().getViewComponent();
    EXPECT_EQ (view->getParentComponent(), &browser);
    EXPECT_TRUE (view->isVisible());
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 600, 480));
}

// The JSON parse in the test engine is kinder than a JavaScript engine; this runs the very text
// the component builds in node, with a stand-in for WebKit's message handler.
TEST (WebBrowserComponent, itsInjectedScriptAndEventCallsRunInAJavaScriptEngine)
{
    TestBrowserEngine::Installer engines;
    juce::WebSliderRelay slider { "rate" };
    // The initialisation data mixes characters that JavaScript string handling treats specially,
    // to check they reach the page unchanged.
    Browser browser (Browser::Options {}
                         .withNativeIntegrationEnabled()
                         .withOptionsFrom (slider)
                         .withNativeFunction ("getPresetList", [] (auto&, auto) {})
                         .withInitialisationData ("extra", "$& \xe2\x80\xa8 \"quoted\""));
    browser.setVisible (true);

    auto payload = std::make_unique<juce::DynamicObject>();
    // The event payload mixes quotes, a backslash, a newline, a closing script tag and non-ASCII
    // text.
    payload->setProperty ("text", "\");throw 1;(\" \\ ' \n \xe2\x80\xa8 </script> \xc3\xa9");
    payload->setProperty ("value", 0.25);
    browser.emitEventIfBrowserIsVisible ("ping", payload.release());

    const auto& page = engines.engine();
    ASSERT_EQ (page.pageEvents.size(), 1u);

    // The program defines window and a message handler that collects posted text, then runs the
    // injected script, a ping listener, the emitted event's script and a page-side emit, and
    // finally prints one line of JSON with what was seen.
    const auto program = juce::StringArray {
        "globalThis.window = globalThis;",
        "const posted = [];",
        "window.webkit = { messageHandlers: { __JUCE__: { postMessage: (text) => posted.push(text) } } };",
        page.settings.userScript,
        "const heard = [];",
        "window.__JUCE__.backend.addEventListener('ping', (payload) => heard.push(payload));",
        page.pageEvents[0].script,
        "window.__JUCE__.backend.emitEvent('__juce__sliderrate', { eventType: 'requestInitialUpdate' });",
        "console.log(JSON.stringify({ data: window.__JUCE__.initialisationData, heard, posted }));",
    }.joinIntoString ("\n");

    // A fresh temporary file, deleted once node has run.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("integration", ".js");
    ASSERT_TRUE (file.replaceWithText (program));

    juce::ChildProcess node;
    // PENDRIFT_NODE is started as the executable, with the script path as its only argument.
    ASSERT_TRUE (node.start (juce::StringArray { PENDRIFT_NODE, file.getFullPathName() }));
    const auto output = node.readAllProcessOutput();
    file.deleteFile();

    // Anything but a JSON object means node failed or printed something else, and the output is
    // shown on failure.
    const auto result = juce::JSON::parse (output);
    ASSERT_TRUE (result.isObject()) << output;
    EXPECT_EQ (json (result["data"]["extra"]), json (arrayOf ({ "$& \xe2\x80\xa8 \"quoted\"" })));
    EXPECT_EQ (json (result["data"]["__juce__sliders"]), R"(["rate"])");
    EXPECT_EQ (json (result["data"]["__juce__functions"]), R"(["getPresetList"])");
    // The listener must hear exactly the payload the engine recorded.
    EXPECT_EQ (json (result["heard"]), "[" + page.pageEvents[0].payloadJson + "]");
    // A page-side emit posts one compact JSON message, holding eventId and payload, through the
    // handler.
    EXPECT_EQ (json (result["posted"]), json (arrayOf ({ R"({"eventId":"__juce__sliderrate","payload":{"eventType":"requestInitialUpdate"}})" })));
}

TEST (WebBrowserComponent, aPageBlankedWhileHiddenComesBackWhenTheBrowserShowsAgain)
{
    // Without an X display JUCE still gives a desktop window a peer, and a component in it counts
    // as showing, which is all the browser looks at. With a display this would open a real window
    // (and a bare Xvfb stops JUCE 7 there), so this test does without one; the tests after it in
    // the same process get theirs back.
    const pendrift::test::ScopedEnvironment noDisplay ("DISPLAY", std::nullopt);

    TestBrowserEngine::Installer engines;
    juce::Component window;
    Browser browser;
    window.addAndMakeVisible (browser);
    // Putting the window on the desktop gives it a peer, which is what makes the browser count as
    // showing.
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (browser.isShowing());
    auto& page = engines.engine();

    browser.goToURL (Browser::getResourceProviderRoot());
    // Hiding and then showing the browser blanks the page and then reloads the root.
    browser.setVisible (false);
    browser.setVisible (true);
    // Hiding the parent window does the same, because the browser stops showing even though its
    // own visibility is unchanged.
    window.setVisible (false);
    window.setVisible (true);

    EXPECT_EQ (page.navigations, juce::StringArray ({ "juce://juce.backend/", "about:blank", "juce://juce.backend/",
                                                      "about:blank", "juce://juce.backend/" }));
    // The window is taken off the desktop before the components are destroyed.
    window.removeFromDesktop();
}
