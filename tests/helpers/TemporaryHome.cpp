#include "helpers/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace pendrift::test
{
    TemporaryHome::TemporaryHome()
    {
        if (const auto* home = std::getenv ("HOME"))
        {
            previousHome = home;
            hadHome = true;
        }

        auto pattern = (std::filesystem::temp_directory_path() / "pendrift-home-XXXXXX").string();
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);

        if (mkdtemp (name.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary home folder");

        folder = name.data();
        setenv ("HOME", folder.c_str(), 1);
    }

    TemporaryHome::~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);

        if (hadHome)
            setenv ("HOME", previousHome.c_str(), 1);
        else
            unsetenv ("HOME");
    }
}
