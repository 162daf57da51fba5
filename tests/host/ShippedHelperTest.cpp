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
}

// The end-to-end tests read the page through a script socket of a test build of the helper; the
// helper in the bundle must have no such way in, nor read any setting from the environment.
TEST (ShippedHelper, readsNoEnvironmentAndOpensNoSocket)
{
    const auto helper = shippedHelper();
    ASSERT_TRUE (helper.existsAsFile()) << helper.getFullPathName();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (helper.loadFileAsData (bytes));
    const std::string_view contents (static_cast<const char*> (bytes.getData()), bytes.getSize());

    for (const auto* text : { "PENDRIFT_TEST_SCRIPT_SOCKETS", "ScriptSocket", ".sock" })
        EXPECT_EQ (contents.find (text), std::string_view::npos) << text;

    const auto imports = importedFunctions (helper);
    ASSERT_TRUE (imports.contains ("webkit_web_view_load_uri")) << imports.joinIntoString (" ");

    for (const auto* function : { "getenv", "secure_getenv", "socket", "bind", "listen", "accept", "accept4", "connect" })
        EXPECT_FALSE (imports.contains (function)) << function;
}
