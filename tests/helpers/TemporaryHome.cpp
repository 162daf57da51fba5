/*
 * Makes a uniquely named folder under the system temporary directory, points HOME at it, and
 * deletes the folder with its contents on destruction, ignoring any error.
 */
#include "helpers/TemporaryHome.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace pendrift::test
{
    TemporaryHome::TemporaryHome()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "pendrift-home-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, zero-terminated
        // buffer.
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);

        if (mkdtemp (name.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary home folder");

        folder = name.data();
        home.emplace ("HOME", folder);
    }

    TemporaryHome::~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }
}
