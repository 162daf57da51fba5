#pragma once

#include <juce_core/juce_core.h>

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
    class WebBrowserComponent;

    /** Told when the browser built from options that named this listener comes and goes, so that
        a relay knows where to send its events. */
    class WebViewLifetimeListener
    {
    public:
        virtual ~WebViewLifetimeListener() = default;

        /** Called at the end of the browser's constructor. */
        virtual void webViewConstructed (WebBrowserComponent*) = 0;

        /** Called at the start of the browser's destructor. */
        virtual void webViewDestructed (WebBrowserComponent*) = 0;
    };
}

#endif
