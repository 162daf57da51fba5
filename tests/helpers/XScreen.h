#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
}
