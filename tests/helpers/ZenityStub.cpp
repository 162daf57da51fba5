/*
 * Writes a shell script named zenity into a temporary folder and puts that folder first on PATH
 * until destruction. The script appends its arguments and working folder to log files beside it
 * and acts on the answer file, which choose, cancel and stayOpen rewrite; calls and folders read
 * the logs back.
 */
#include "helpers/ZenityStub.h"

namespace pendrift::test
{
    namespace
    {
        constexpr auto script = R"(#!/bin/sh
here=$(dirname "$0")
echo "$@" >> "$here/calls"
pwd >> "$here/folders"
answer=$(cat "$here/answer")
case "$answer" in
    cancel) exit 1 ;;
    stay-open) exec sleep 60 ;;
    *) printf '%s\n' "$answer" ;;
esac
)";
    }

    ZenityStub::ZenityStub()
    {
        const auto& dir = folder.getFile();
        dir.createDirectory();

        const auto zenity = dir.getChildFile ("zenity");
        zenity.replaceWithText (script, false, false, "\n");
        zenity.setExecutePermission (true);
        // Until another answer is set, each dialog exits with status 1, as a cancel.
        cancel();

        const auto previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        path.emplace ("PATH", (dir.getFullPathName() + ":" + previousPath).toStdString());
    }

    ZenityStub::~ZenityStub()
    {
        path.reset();
        folder.getFile().deleteRecursively();
    }

    juce::StringArray ZenityStub::calls() const { return linesOf ("calls"); }
    juce::StringArray ZenityStub::folders() const { return linesOf ("folders"); }

    juce::StringArray ZenityStub::linesOf (const char* fileName) const
    {
        juce::StringArray lines;
        // A log not yet written reads as empty, giving no lines.
        lines.addLines (folder.getFile().getChildFile (fileName).loadFileAsString().trim());
        lines.removeEmptyStrings();
        return lines;
    }

    void ZenityStub::setAnswer (const juce::String& answer)
    {
        folder.getFile().getChildFile ("answer").replaceWithText (answer);
    }
}
