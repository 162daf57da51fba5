#pragma once

#include <algorithm>
#include <vector>

namespace pendrift::bench
{
    /** The middle value (the upper middle of an even count); the values must not be empty. */
    inline double median (std::vector<double> values)
    {
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }
}
