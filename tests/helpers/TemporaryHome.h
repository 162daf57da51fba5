#pragma once

#include "helpers/ScopedEnvironment.h"

#include <optional>
#include <string>

namespace pendrift::test
{
    /** Points HOME at a new empty folder for the life of the object, so that nothing a test does
        reaches the real home folder, and removes the folder again afterwards. */
    class TemporaryHome
    {
    public:
        TemporaryHome();
        ~TemporaryHome();

        const std::string& path() const { return folder; }

    private:
        std::string folder;
        std::optional<ScopedEnvironment> home;
    };
}
