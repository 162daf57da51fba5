#pragma once

#include <string>

/** Where the test build of the browser helper listens for scripts, shared by the helper and the
    end-to-end tests that connect to it: a folder named by an environment variable, and in it one
    socket per helper, named after its process id. */
namespace pendrift::test::scriptSocket
{
    inline constexpr auto environmentVariable = "PENDRIFT_TEST_SCRIPT_SOCKETS";

    /** Asked instead of a script: where the helper's view stands in GTK, as an object:
        "viewVisible" (the web view inside the plug is shown), "viewMapped" (and mapped) and
        "plugViewable" (the plug window is viewable, which GTK draws only into). */
    inline constexpr auto viewStateRequest = "#view-state";

    /** Asked instead of a script: from now on GTK's events are held, not dispatched, until the
        release; the helper goes on reading commands and running scripts meanwhile. Answered with
        true, or false if they are held already. A test orders with them what a busy helper leaves
        to chance: what GTK has done about a hide when the next command arrives. */
    inline constexpr auto holdEventsRequest = "#hold-events";

    /** Asked instead of a script: dispatches the held events in the order they came and stops
        holding; answered with the number of events released. */
    inline constexpr auto releaseEventsRequest = "#release-events";

    /** Asked instead of a script: answered with true once GTK has drawn the plug window anew and
        the X server has taken the drawing, so that a screenshot shows what the web view held when
        asked; false at once if the plug is not viewable, as GTK then draws nothing. */
    inline constexpr auto paintedRequest = "#painted";

    inline std::string pathIn (const std::string& folder, long processId)
    {
        return folder + "/" + std::to_string (processId) + ".sock";
    }
}
