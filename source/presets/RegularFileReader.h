#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads a file only when it is a regular file, and reads the file it opened.

    A pipe, socket or device can bear any name, such as a preset's: opening a pipe for reading
    blocks until a writer comes, and reading a device need never end. Such a path is refused before
    it is opened; one that turns into such a thing in the meantime is opened without blocking and
    refused when the open file shows what it is.

    JUCE's FileInputStream takes the length of whatever the path names when it is asked, which after
    another process has renamed a new file into place is not the file it is reading; this reader
    reads the opened file up to its end. */
class RegularFileReader
{
public:
    explicit RegularFileReader (const juce::File& file);
    ~RegularFileReader();

    bool openedOk() const { return fd >= 0; }

    /** The whole content of the opened file, or nothing when it is larger than maximumBytes, could
        not be opened or failed to read. */
    std::optional<juce::MemoryBlock> readToEnd (size_t maximumBytes);

    /** True for a regular file, or a link to one; false for folders, pipes, sockets, devices and
        paths that do not exist. */
    static bool isRegularFile (const juce::File& file);

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (RegularFileReader)
};
