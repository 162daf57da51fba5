#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace pendrift::test
{
    /** Sets an environment variable (or, given no value, removes it) for the life of the object,
        then puts back what was there, including its absence. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (std::string nameToUse, const std::optional<std::string>& value)
            : name (std::move (nameToUse))
        {
            if (const auto* old = std::getenv (name.c_str()))
                previous = old;

            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
        }

        ~ScopedEnvironment()
        {
            if (previous.has_value())
                setenv (name.c_str(), previous->c_str(), 1);
            else
                unsetenv (name.c_str());
        }

        ScopedEnvironment (const ScopedEnvironment&) = delete;
        ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    private:
        const std::string name;
        std::optional<std::string> previous;
    };
}
