#pragma once

#include <string>

/** Where the test build of the browser helper listens for scripts, shared by the helper and the
    end-to-end tests that connect to it: a folder named by an environment variable, and in it one
    socket per helper, named after its process id. */
namespace pendrift::test::scriptSocket
{
    inline constexpr auto environmentVariable = "PENDRIFT_TEST_SCRIPT_SOCKETS";

    /** Asked instead of a script: whether GTK holds the helper's plug window viewable, which is
        what it draws only while. Answered with true or false. */
    inline constexpr auto plugViewableRequest = "#plug-viewable";

    /** Asked instead of a script: answered with true once GTK has drawn the plug window anew and
        the X server has taken the drawing, so that a screenshot shows what the web view held when
        asked; false at once if the plug is not viewable, as GTK then draws nothing. */
    inline constexpr auto paintedRequest = "#painted";

    inline std::string pathIn (const std::string& folder, long processId)
    {
        return folder + "/" + std::to_string (processId) + ".sock";
    }
}
