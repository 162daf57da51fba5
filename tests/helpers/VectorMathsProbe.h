#pragma once

#include "processor/VectorMaths.h"

#include <ostream>
#include <vector>

/** Puts the signal chain on one vector path for as long as it lives, so that every path this
    machine runs can be held against the plain chain; the path in use before comes back after. */
struct VectorMathsProbe
{
    using Path = VectorMaths::Path;

    /** The path must run on this machine (VectorMaths::runsOn). */
    explicit VectorMathsProbe (Path path) : previous (VectorMaths::path) { VectorMaths::path = path; }
    ~VectorMathsProbe() { VectorMaths::path = previous; }

    VectorMathsProbe (const VectorMathsProbe&) = delete;
    VectorMathsProbe& operator= (const VectorMathsProbe&) = delete;

    static constexpr Path allPaths[] { Path::plain, Path::avx2, Path::avx512 };

    static std::vector<Path> pathsThisMachineRuns()
    {
        std::vector<Path> paths;

        for (const auto path : allPaths)
            if (VectorMaths::runsOn (path))
                paths.push_back (path);

        return paths;
    }

    static const char* nameOf (Path path)
    {
        switch (path)
        {
            case Path::avx2:   return "avx2";
            case Path::avx512: return "avx512";
            case Path::plain:  break;
        }

        return "plain";
    }

private:
    const Path previous;
};

/** How test reports name a path. */
inline void PrintTo (VectorMaths::Path path, std::ostream* stream) { *stream << VectorMathsProbe::nameOf (path); }
