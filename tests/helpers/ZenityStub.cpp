#include "helpers/ZenityStub.h"

#include <cstdlib>

namespace pendrift::test
{
    namespace
    {
        constexpr auto script = R"(#!/bin/sh
here=$(dirname "$0")
echo "$@" >> "$here/calls"
answer=$(cat "$here/answer")
case "$answer" in
    cancel) exit 1 ;;
    stay-open) exec sleep 60 ;;
    *) printf '%s\n' "$answer" ;;
esac
)";
    }

    ZenityStub::ZenityStub()
        : previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        const auto& dir = folder.getFile();
        dir.createDirectory();

        const auto zenity = dir.getChildFile ("zenity");
        zenity.replaceWithText (script, false, false, "\n");
        zenity.setExecutePermission (true);
        cancel();

        setenv ("PATH", (dir.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ZenityStub::~ZenityStub()
    {
        setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

    juce::StringArray ZenityStub::calls() const
    {
        juce::StringArray lines;
        lines.addLines (folder.getFile().getChildFile ("calls").loadFileAsString().trim());
        lines.removeEmptyStrings();
        return lines;
    }

    void ZenityStub::setAnswer (const juce::String& answer)
    {
        folder.getFile().getChildFile ("answer").replaceWithText (answer);
    }
}
