#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <string_view>

using pendrift::test::HostedPlugin;

namespace
{
    juce::File shippedHelper()
    {
        return HostedPlugin::bundle().getChildFile ("Contents/x86_64-linux/PendriftBrowserHelper");
    }

    /** The functions the program takes from shared libraries, by name. */
    juce::StringArray importedFunctions (const juce::File& program)
    {
        juce::ChildProcess nm;

        if (! nm.start (juce::StringArray { "nm", "--dynamic", "--undefined-only", "--format=just-symbols",
                                            program.getFullPathName() }))
            return {};

        juce::StringArray names;

        for (const auto& line : juce::StringArray::fromLines (nm.readAllProcessOutput()))
            if (line.isNotEmpty())
                names.add (line.upToFirstOccurrenceOf ("@", false, false));

        return names;
    }

    /** What in a helper program could let someone outside the plug-in reach the page. */
    struct WaysIn
    {
        juce::StringArray texts, imports;
    };

    WaysIn waysIn (const juce::File& program)
    {
        WaysIn found;
        juce::MemoryBlock bytes;

        if (! program.loadFileAsData (bytes))
            return found;

        const std::string_view contents (static_cast<const char*> (bytes.getData()), bytes.getSize());

        for (const auto* text : { "PENDRIFT_TEST_SCRIPT_SOCKETS", "ScriptSocket" })
            if (contents.find (text) != std::string_view::npos)
                found.texts.add (text);

        const auto imports = importedFunctions (program);

        for (const auto* function : { "getenv", "secure_getenv", "socket", "bind", "listen", "accept", "accept4", "connect" })
            if (imports.contains (function))
                found.imports.add (function);

        return found;
    }
}

// The end-to-end tests read the page through a script socket of a test build of the helper; the
// helper in the bundle must have no such way in, nor read any setting from the environment.
TEST (ShippedHelper, readsNoEnvironmentAndOpensNoSocket)
{
    const auto helper = shippedHelper();
    ASSERT_TRUE (helper.existsAsFile()) << helper.getFullPathName();
    ASSERT_TRUE (importedFunctions (helper).contains ("webkit_web_view_load_uri"));

    const auto found = waysIn (helper);
    EXPECT_TRUE (found.texts.isEmpty()) << found.texts.joinIntoString (", ");
    EXPECT_TRUE (found.imports.isEmpty()) << found.imports.joinIntoString (", ");

    // The same look at the test build finds its socket, so the look sees what it looks for.
    const auto testBuild = waysIn (juce::File (PENDRIFT_TEST_BROWSER_HELPER));
    EXPECT_TRUE (testBuild.texts.contains ("PENDRIFT_TEST_SCRIPT_SOCKETS")) << testBuild.texts.joinIntoString (", ");
    EXPECT_TRUE (testBuild.imports.contains ("getenv") && testBuild.imports.contains ("socket")) << testBuild.imports.joinIntoString (", ");
}
