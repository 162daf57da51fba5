#pragma once

#include "helpers/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <vector>

/** What the tests under X share: running a command line tool, naming a window to it, hiding it
    behind JUCE's back, taking a screenshot as the X server shows it, and where pictures are kept. */
namespace pendrift::test
{
    /** Runs a command and waits for it; true if it ended with 0. */
    inline bool runCommand (const juce::StringArray& command, int timeoutMs = 10000)
    {
        juce::ChildProcess process;
        return process.start (command) && process.waitForProcessToFinish (timeoutMs) && process.getExitCode() == 0;
    }

    /** A window's X id as the command line tools take it, or empty while it has none. */
    inline juce::String xWindowIdOf (juce::Component& window)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return {};

        return "0x" + juce::String::toHexString ((juce::int64) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    }

    /** Maps or unmaps the window at the X server behind JUCE's back, as some hosts hide a plug-in
        window when it is closed and keep its editor; true if the server took the request. */
    inline bool setWindowMapped (juce::Component& window, bool mapped)
    {
        const auto windowId = xWindowIdOf (window);
        return windowId.isNotEmpty() && runCommand ({ "xdotool", mapped ? "windowmap" : "windowunmap", windowId });
    }

    /** Grabs the window as the X server shows it, embedded windows included. */
    inline juce::Image screenshotOf (juce::Component& window, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        const auto windowId = xWindowIdOf (window);

        if (windowId.isEmpty() || ! runCommand ({ "import", "-window", windowId, file.getFullPathName() }))
            return {};

        return juce::ImageFileFormat::loadFrom (file);
    }

    /** Where the tests leave their screenshots, for people to look at. */
    inline juce::File artefactsFolder() { return juce::File (PENDRIFT_ARTEFACTS_DIR); }

    /** Screenshots of the window, again and again, until one shows what the check looks for or the
        time is up; the last one taken. What the X server shows lags behind what was drawn, by an
        amount no test can know. */
    inline juce::Image screenshotWhen (juce::Component& window, const juce::String& fileName,
                                       const std::function<bool (const juce::Image&)>& check)
    {
        juce::Image image;
        runMessageLoopUntil ([&]
                             {
                                 image = screenshotOf (window, artefactsFolder().getChildFile (fileName));
                                 return image.isValid() && check (image);
                             },
                             5000);
        return image;
    }

    inline bool allPixelsAre (const juce::Image& image, const std::vector<juce::Point<int>>& points, juce::uint32 colour)
    {
        return std::all_of (points.begin(), points.end(), [&] (auto p) { return image.getPixelAt (p.x, p.y).getARGB() == colour; });
    }
}
