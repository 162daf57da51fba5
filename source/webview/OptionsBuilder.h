#pragma once

#include <juce_core/juce_core.h>

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    /** Something that adds its own settings to a set of options, such as a relay adding its event
        listener and initialisation data to the browser's options. */
    template <typename OptionsType>
    class OptionsBuilder
    {
    public:
        virtual ~OptionsBuilder() = default;

        virtual OptionsType buildOptions (const OptionsType& initialOptions) = 0;
    };
}

#endif
