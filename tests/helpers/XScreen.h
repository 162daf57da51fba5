#pragma once

#include "helpers/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <optional>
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
        amount no test can know; on a machine with every core busy, by seconds. */
    inline juce::Image screenshotWhen (juce::Component& window, const juce::String& fileName,
                                       const std::function<bool (const juce::Image&)>& check)
    {
        constexpr auto timeoutMs = 20000;
        juce::Image image;
        runMessageLoopUntil ([&]
                             {
                                 image = screenshotOf (window, artefactsFolder().getChildFile (fileName));
                                 return image.isValid() && check (image);
                             },
                             timeoutMs);
        return image;
    }

    /** What xwininfo says of a window, by its X id, with the options given; empty if it cannot
        (no such window). */
    inline juce::StringArray xWindowInfo (const juce::String& windowId, const juce::StringArray& options = {})
    {
        juce::ChildProcess query;
        auto command = juce::StringArray { "xwininfo", "-id", windowId };
        command.addArray (options);

        if (! query.start (command))
            return {};

        const auto output = query.readAllProcessOutput();

        if (! query.waitForProcessToFinish (10000) || query.getExitCode() != 0)
            return {};

        return juce::StringArray::fromLines (output);
    }

    /** The X ids of the windows directly inside this one; nothing if there is no such window. */
    inline std::optional<juce::StringArray> childWindowsOf (const juce::String& windowId)
    {
        const auto info = xWindowInfo (windowId, { "-children" });

        if (info.isEmpty())
            return std::nullopt;

        // After "  1 child:" or "  2 children:", one line each: "     0x600001 (has no name): () ...".
        juce::StringArray children;

        for (const auto& line : info)
            if (line.startsWith ("     0x"))
                children.add (line.trim().upToFirstOccurrenceOf (" ", false, false));

        return children;
    }

    /** The X server's map state of a window: IsViewable, IsUnviewable (mapped, in an unmapped
        window) or IsUnMapped; empty if there is no such window. */
    inline juce::String mapStateOf (const juce::String& windowId)
    {
        for (const auto& line : xWindowInfo (windowId))
            if (line.trim().startsWith ("Map State:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();

        return {};
    }

    inline bool allPixelsAre (const juce::Image& image, const std::vector<juce::Point<int>>& points, juce::uint32 colour)
    {
        return std::all_of (points.begin(), points.end(), [&] (auto p) { return image.getPixelAt (p.x, p.y).getARGB() == colour; });
    }
}
