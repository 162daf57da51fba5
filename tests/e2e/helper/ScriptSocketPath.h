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

    inline std::string pathIn (const std::string& folder, long processId)
    {
        return folder + "/" + std::to_string (processId) + ".sock";
    }
}
