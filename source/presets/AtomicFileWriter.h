#pragma once

#include <juce_core/juce_core.h>

/** Replaces a file's content whole, or not at all.

    The new content goes into a temporary file beside the target; every write, the sync to disk and
    the close are checked, and only then is the temporary file renamed over the target, which the
    file system does in one step. Any failure (a full disk, a file size limit, a folder that cannot
    be written, a name the file system refuses) removes the temporary file and leaves the target
    byte for byte as it was.

    JUCE 7's File::replaceWithText moves its temporary file over the target even when writing it
    failed, which leaves an empty or cut-off file in the place of a good one.

    The temporary file's name, ".saving-" and 16 random hexadecimal digits, is fixed in length,
    hidden and without extension: it never shortens the names that can be saved and never matches
    a pattern such as "*.json", neither during a write nor after a crash that leaves it behind. */
class AtomicFileWriter
{
public:
    /** Writes the text as UTF-8 without a byte-order mark. True when the target holds it. */
    static bool replaceWithText (const juce::File& target, const juce::String& text);

private:
    static bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);
};
