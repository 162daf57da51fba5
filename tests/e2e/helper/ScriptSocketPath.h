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

    /** Asked instead of a script: from now on the helper leaves the X server's events unread,
        so GTK neither hears of nor handles what its own hides and shows caused, until the
        release; it goes on reading commands and running scripts meanwhile. A test orders with it
        what a busy machine leaves to chance: whether GTK has handled a hide when the next command
        arrives. Answered with true, or false if they are held already. */
    inline constexpr auto holdEventsRequest = "#hold-events";

    /** Asked instead of a script: GTK reads and handles the X server's events again, those that
        waited first; answered with true, or false if none were held. */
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
