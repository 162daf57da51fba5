#pragma once

#include "e2e/helper/ScriptSocketClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pendrift::test
{
    /** Gives the helpers of a test program a folder for their script sockets, for its whole run. */
    class ScriptSocketEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            folder = makeScriptSocketFolder();
            ASSERT_FALSE (folder.empty());
        }

        void TearDown() override { std::filesystem::remove_all (folder); }

    private:
        std::string folder;
    };
}
