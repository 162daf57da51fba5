#include "engine/EngineTest.h"
#include "helpers/JucePrinters.h"
#include "helpers/MessageLoop.h"
#include "helpers/TestPageClient.h"
#include "helpers/XScreen.h"

using pendrift::test::allPixelsAre;
using pendrift::test::artefactsFolder;
using pendrift::test::EngineTest;
using pendrift::test::runMessageLoopUntil;
using pendrift::test::screenshotWhen;
using pendrift::test::TestPageClient;
using pendrift::test::xWindowIdOf;

namespace
{
    /** Equal as JSON values: objects compare by their properties, in any order. */
    bool sameJson (const juce::var& a, const juce::var& b)
    {
        if (a.isArray() && b.isArray())
            return a.size() == b.size()
                   && std::equal (a.getArray()->begin(), a.getArray()->end(), b.getArray()->begin(), sameJson);

        if (auto *objectA = a.getDynamicObject(), *objectB = b.getDynamicObject(); objectA != nullptr && objectB != nullptr)
            return objectA->getProperties().size() == objectB->getProperties().size()
                   && std::all_of (objectA->getProperties().begin(), objectA->getProperties().end(), [objectB] (const auto& property)
                                   { return objectB->hasProperty (property.name) && sameJson (property.value, objectB->getProperty (property.name)); });

        return a.isArray() == b.isArray() && a.isObject() == b.isObject() && a.isString() == b.isString()
               && a.isBool() == b.isBool() && a.isVoid() == b.isVoid() && a == b;
    }
}

TEST_F (EngineTest, pageAndItsModuleArriveFromTheClientAndShowInTheWindow)
{
    ASSERT_TRUE (openPage()) << client.messages.joinIntoString (", ");

    EXPECT_EQ (client.requests, juce::StringArray (TestPageClient::root, TestPageClient::moduleUrl));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return client.loadsFinished.contains (TestPageClient::root); }, answerTimeoutMs));
    EXPECT_TRUE (client.loadsFailed.isEmpty()) << client.loadsFailed.joinIntoString (", ");

    // Below the heading, in both corners: the page's background fills the whole view.
    const auto image = screenshotOfPage ("engine-page.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 480);

    for (const auto point : pageCorners)
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), TestPageClient::pageColour) << point.toString();
}

TEST_F (EngineTest, viewShowsItsBackgroundColourUntilThePagePaints)
{
    constexpr juce::uint32 background = 0xff8a3d5c;
    auto settings = TestPageClient::settings();
    settings.backgroundColour = juce::Colour (background);
    openEngine (pendrift::webview::HelperProcess::getDefaultExecutable(), settings);

    std::vector<juce::Point<int>> everywhere;

    for (const auto x : { 5, 300, 594 })
        for (const auto y : { 5, 240, 474 })
            everywhere.push_back ({ x, y });

    // After an event that says what is drawn, one screenshot: waiting for the colour would also
    // pass a view that shows another one first.
    const auto expectEverywhere = [&] (const juce::String& stage, juce::uint32 colour, bool waitForIt)
    {
        SCOPED_TRACE (stage);
        const auto file = "engine-background-" + stage + ".png";
        const auto image = waitForIt ? screenshotWhen (window, file, [&] (const auto& i) { return allPixelsAre (i, everywhere, colour); })
                                     : pendrift::test::screenshotOf (window, artefactsFolder().getChildFile (file));
        ASSERT_TRUE (image.isValid());

        for (const auto point : everywhere)
            EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), colour) << point.toString();
    };

    // Two frames drawn by WebKit since now, so that what the screenshots then show is past
    // whatever WebKit would have drawn in place of the colour.
    auto frames = 0;
    const auto waitForFrames = [&]
    {
        const auto message = "frames:" + juce::String (++frames);
        evaluate ("requestAnimationFrame (() => requestAnimationFrame (() => window.webkit.messageHandlers.__JUCE__.postMessage ('"
                  + message + "')))");
        return waitForMessage (message);
    };

    // While the helper starts (or just after): the view's own painting, once JUCE has drawn it.
    expectEverywhere ("starting", background, true);

    // The helper's window with nothing loaded, then with the blank page that stands in for the page
    // while the editor is hidden.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return engine->getViewComponent()->getNumChildComponents() == 1; }, pageTimeoutMs));
    ASSERT_TRUE (waitForFrames());
    expectEverywhere ("empty", background, false);

    engine->goToURL ("about:blank");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return client.loadsFinished.contains ("about:blank"); }, answerTimeoutMs));
    ASSERT_TRUE (waitForFrames());
    expectEverywhere ("blank", background, false);

    // The page paints over it, headline aside.
    engine->goToURL (TestPageClient::root);
    ASSERT_TRUE (waitForMessage (TestPageClient::loadedMessage));
    const auto image = screenshotWhen (window, "engine-background-page.png",
                                       [] (const auto& i) { return allPixelsAre (i, { { 5, 470 } }, TestPageClient::pageColour); });
    EXPECT_EQ (image.getPixelAt (5, 470).getARGB(), TestPageClient::pageColour);
}

TEST_F (EngineTest, pageCannotLeaveItsOwnPagesNorOpenWindows)
{
    // The blank page first, so that going back has somewhere to go.
    openEngine();
    engine->goToURL ("about:blank");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return client.loadsFinished.contains ("about:blank"); }, pageTimeoutMs));
    engine->goToURL (TestPageClient::root);
    ASSERT_TRUE (waitForMessage (TestPageClient::loadedMessage));
    evaluate ("window.stayed = true");

    struct Case
    {
        const char* name;
        const char* script;
    };

    const Case cases[] {
        { "file address", "location.href = 'file:///etc/hostname'" },
        { "web address", "location.href = 'http://127.0.0.1:9/'" },
        { "link click", "const a = document.createElement ('a'); a.href = 'file:///'; document.body.append (a); a.click()" },
        { "back to the blank page", "history.back()" },
        { "new window", "window.open ('juce://juce.backend/', '_blank')" },
        { "link into a new window", "const a = document.createElement ('a'); a.href = '/'; a.target = '_blank'; document.body.append (a); a.click()" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        evaluate (c.script);

        // The page carries out a navigation it asks for from a timer of its own, and a timer set
        // after it runs after it; the helper hears any question that navigation asks of it before
        // it hears what the page says next. So once the page's word arrives, every attempt has
        // been refused or has begun to leave.
        const auto settled = juce::String ("settled:") + c.name;
        evaluate ("setTimeout (() => window.__JUCE__.postMessage (" + juce::JSON::toString (settled) + "), 0)");
        ASSERT_TRUE (waitForMessage (settled)) << "the page said nothing after the attempt: it went away";

        const auto answer = evaluate ("[location.href, window.stayed === true]");
        EXPECT_EQ (answer.result.value[0].toString(), TestPageClient::root);
        EXPECT_TRUE ((bool) answer.result.value[1]) << "the page was loaded again";
    }

    // Nothing else was loaded, in this view or another.
    EXPECT_EQ (client.requests, juce::StringArray (TestPageClient::root, TestPageClient::moduleUrl));

    // The plug-in's own pages stay open to it.
    evaluate ("location.href = 'js/greeting.js'");
    EXPECT_TRUE (runMessageLoopUntil ([this] { return client.loadsFinished.contains (TestPageClient::moduleUrl); }, answerTimeoutMs));
}

TEST_F (EngineTest, evaluatedScriptsAnswerOnceWithTheirValueOrError)
{
    ASSERT_TRUE (openPage());

    struct Case
    {
        const char* script;
        bool succeeded;
        const char* expectedJson; // the value, or a part of the error
    };

    const Case cases[] {
        { "1 + 2", true, "3" },
        { "({ list: [1, 'two', null], flag: true })", true, R"({"list": [1, "two", null], "flag": true})" },
        { "'text with \\u00e9 and \"quotes\"'", true, R"("text with \u00e9 and \"quotes\"")" },
        { "undefined", true, "" },
        { "throw new Error ('boom')", false, "boom" },
        { "this is not javascript", false, "SyntaxError" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        const auto answer = evaluate (c.script, true);
        ASSERT_EQ (answer.calls, 1);
        EXPECT_EQ (answer.result.succeeded, c.succeeded) << answer.result.error;

        if (c.succeeded)
            EXPECT_TRUE (sameJson (answer.result.value, juce::JSON::fromString (c.expectedJson))) << juce::JSON::toString (answer.result.value, true);
        else
            EXPECT_TRUE (answer.result.error.contains (c.expectedJson)) << answer.result.error;
    }
}

TEST_F (EngineTest, nativeEventsReachThePageAndItsAnswerComesBack)
{
    ASSERT_TRUE (openPage());

    evaluate (R"(window.__JUCE__.emitByBackend ("ping", '{"n": 7}'))");
    EXPECT_TRUE (waitForMessage ("pong:7")) << client.messages.joinIntoString (", ");

    // Messages that are not strings arrive as their JSON text.
    evaluate ("window.webkit.messageHandlers.__JUCE__.postMessage ({ a: [1, 2] })");
    EXPECT_TRUE (waitForMessage (R"({"a":[1,2]})")) << client.messages.joinIntoString (", ");
}

TEST_F (EngineTest, unknownPathsAreNotFoundAndReachTheClientWhole)
{
    ASSERT_TRUE (openPage());

    // A query string is part of the URL the client sees, so a served path with one is unknown.
    evaluate (R"(fetch ("js/greeting.js?v=2").then (r => window.__JUCE__.postMessage ("status:" + r.status)))");
    EXPECT_TRUE (waitForMessage ("status:404")) << client.messages.joinIntoString (", ");
    EXPECT_TRUE (client.requests.contains ("juce://juce.backend/js/greeting.js?v=2")) << client.requests.joinIntoString (", ");

    // Later requests are served as before.
    evaluate (R"(fetch ("js/greeting.js").then (r => r.text()).then (t => window.__JUCE__.postMessage ("type:" + t.length)))");
    EXPECT_TRUE (waitForMessage ("type:" + juce::String ((int) client.resources[TestPageClient::moduleUrl].data.size())));
}

TEST_F (EngineTest, loadsOfOtherAddressesAreRefusedAsFailedLoads)
{
    openEngine();
    engine->goToURL ("http://127.0.0.1:59999/");

    EXPECT_TRUE (runMessageLoopUntil ([this] { return ! client.loadsFailed.isEmpty(); }, pageTimeoutMs));
    EXPECT_TRUE (client.loadsFailed[0].startsWith ("http://127.0.0.1:59999/ refused")) << client.loadsFailed[0];
    EXPECT_TRUE (client.loadsFinished.isEmpty()) << client.loadsFinished.joinIntoString (", ");
}

TEST_F (EngineTest, hidingTheViewHidesThePageUntilItShowsAgain)
{
    ASSERT_TRUE (openPage());

    const auto waitForVisibility = [this] (const juce::String& expected) { return waitForPageVisibility (expected); };

    EXPECT_TRUE (waitForVisibility ("visible"));

    engine->getViewComponent()->setVisible (false);
    EXPECT_TRUE (waitForVisibility ("hidden"));

    engine->getViewComponent()->setVisible (true);
    EXPECT_TRUE (waitForVisibility ("visible"));

    // Hiding an ancestor hides the page too.
    window.setVisible (false);
    EXPECT_TRUE (waitForVisibility ("hidden"));
    window.setVisible (true);
    EXPECT_TRUE (waitForVisibility ("visible"));

    // The page stayed the same page all along.
    EXPECT_EQ (std::count (client.messages.begin(), client.messages.end(), TestPageClient::loadedMessage), 1);

    // What the browser component does while hidden: a blank page in place of the page, and the
    // page again, freshly served, when it shows.
    engine->getViewComponent()->setVisible (false);
    engine->goToURL ("about:blank");
    EXPECT_TRUE (runMessageLoopUntil ([this] { return client.loadsFinished.contains ("about:blank"); }, answerTimeoutMs));

    client.messages.clear();
    client.requests.clear();
    engine->getViewComponent()->setVisible (true);
    engine->goToURL (TestPageClient::root);
    EXPECT_TRUE (waitForMessage (TestPageClient::loadedMessage));
    EXPECT_EQ (client.requests, juce::StringArray (TestPageClient::root, TestPageClient::moduleUrl));
}

/** Tests that drive the X server's real pointer and keyboard, and so run alone. */
class EngineInputTest : public EngineTest
{
protected:
    juce::String windowId() { return xWindowIdOf (window); }

    static bool run (const juce::StringArray& command) { return pendrift::test::runCommand (command); }

    /** Opens the test page and waits until the X server shows it: the plug's window is then mapped
        over the view, where the pointer's events go to it, and the page laid out below them. */
    bool openPageOnScreen()
    {
        return openPage() && allPixelsAre (screenshotOfPage ("engine-input-page.png"), pageCorners, TestPageClient::pageColour);
    }

    /** The named windows on the screen, menus included. */
    static juce::StringArray visibleWindows()
    {
        juce::ChildProcess search;

        if (! search.start (juce::StringArray { "xdotool", "search", "--onlyvisible", "--maxdepth", "1", "." }))
            return {};

        const auto output = search.readAllProcessOutput().trim();

        // Reaped here, or it stays a child of this process for the tests that count them.
        search.waitForProcessToFinish (5000);
        return juce::StringArray::fromLines (output);
    }
};

TEST_F (EngineInputTest, contextMenuOffersEditingOnly)
{
    ASSERT_TRUE (openPageOnScreen());
    const auto before = visibleWindows();

    // The page counts the right-clicks it has seen. WebKit asks the helper for the menu as it
    // hands the click to the page, ahead of any later answer of the page: once an evaluation has
    // seen the click, the helper has already decided about the menu, and put up any it kept.
    ASSERT_TRUE (evaluate ("window.rightClicks = 0; document.addEventListener ('contextmenu', () => ++window.rightClicks)").result.succeeded);
    const auto rightClicksSeen = [this] (int expected)
    {
        return runMessageLoopUntil ([&] { return evaluate ("window.rightClicks").result.value == juce::var (expected); }, answerTimeoutMs);
    };

    // On the page itself the menu would hold only navigation (back, forward, reload): no menu.
    ASSERT_TRUE (run ({ "xdotool", "mousemove", "--window", windowId(), "300", "200", "click", "3" }));
    ASSERT_TRUE (rightClicksSeen (1)) << "the page saw " << evaluate ("window.rightClicks").result.value.toString() << " right-click(s)";
    EXPECT_EQ (visibleWindows(), before);

    // In a text field the editing items stay.
    ASSERT_TRUE (run ({ "xdotool", "mousemove", "--window", windowId(), "100", "315", "click", "3" }));
    ASSERT_TRUE (rightClicksSeen (2)) << "the page saw " << evaluate ("window.rightClicks").result.value.toString() << " right-click(s)";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return visibleWindows().size() > before.size(); }, answerTimeoutMs))
        << "windows before: " << before.joinIntoString (" ") << ", now: " << visibleWindows().joinIntoString (" ");

    // Closed as a user would, before its helper goes with it.
    run ({ "xdotool", "key", "Escape" });
    runMessageLoopUntil ([&] { return visibleWindows() == before; }, answerTimeoutMs);
}

TEST_F (EngineInputTest, typedKeysReachTheFieldClickedOnInThePage)
{
    ASSERT_TRUE (openPageOnScreen());

    ASSERT_TRUE (run ({ "xdotool", "mousemove", "--window", windowId(), "100", "315", "click", "1" }));

    // Keys go where the X server's focus is, which the view moves to the plug once the click's
    // focus request has come through the message loop; the page then has the focus too.
    const auto focus = "[document.activeElement.id, document.hasFocus()]";
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      {
                                          const auto answer = evaluate (focus).result.value;
                                          return answer[0] == juce::var ("name") && answer[1] == juce::var (true);
                                      },
                                      answerTimeoutMs))
        << juce::JSON::toString (evaluate (focus).result.value, true);

    ASSERT_TRUE (run ({ "xdotool", "type", "--delay", "20", "Pendrift 1" }));

    EXPECT_TRUE (runMessageLoopUntil ([this] { return evaluate ("document.getElementById ('name').value").result.value == "Pendrift 1"; }, answerTimeoutMs))
        << evaluate ("document.getElementById ('name').value").result.value.toString() << " / active: "
        << evaluate ("document.activeElement.id").result.value.toString();
}

TEST_F (EngineTest, resourcesArriveByteForByteWithTheClientsMimeType)
{
    ASSERT_TRUE (openPage());

    // Every byte value, NUL included, and more of them than one pipe write carries.
    std::vector<std::byte> bytes (200000);

    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::byte> (i % 256);

    client.resources["juce://juce.backend/data.bin"] = { bytes, "application/x-pendrift-test" };

    evaluate (R"(fetch ("data.bin").then (async r => {
        const data = new Uint8Array (await r.arrayBuffer());
        const intact = data.every ((value, index) => value === index % 256);
        window.__JUCE__.postMessage ("data:" + data.length + ":" + intact + ":" + r.headers.get ("content-type"));
    }))");

    EXPECT_TRUE (waitForMessage ("data:200000:true:application/x-pendrift-test")) << client.messages.joinIntoString (", ");
}
