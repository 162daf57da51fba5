#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

namespace pendrift::test
{
    /** What a script run in the page answered. */
    struct PageAnswer
    {
        bool succeeded = false;
        juce::var value;    // the result, parsed from its JSON
        juce::String error; // when it did not succeed
    };

    /** Sends a request to the script socket of the test build of the helper with this process id
        and waits for its answer, keeping the message loop going meanwhile (the page may call into
        the plug-in before it answers). */
    PageAnswer askHelper (pid_t helper, const juce::String& request, int timeoutMs = 10000);

    /** The folder where the helpers open their script sockets, set for the test process. */
    juce::File scriptSocketFolder();

    /** Whether the helper with this process id listens on its socket, to be asked. */
    bool hasScriptSocket (pid_t helper);

    /** Makes a folder for the script sockets of the helpers that this process starts and names it
        in the environment; its path, or an empty string if it could not be made. */
    std::string makeScriptSocketFolder();
}
