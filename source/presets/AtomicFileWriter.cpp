#include "presets/AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace
{
    // Permissions as JUCE gives the files it creates, before the user's umask.
    constexpr mode_t newFileMode = 0644;

    // Hidden, of fixed length and without an extension, whatever the target is called.
    const juce::String temporaryNamePrefix { ".saving-" };
    constexpr int temporaryNameDigits = 16;

    // A random 64-bit name collides with another writer's only by chance; O_EXCL turns that chance
    // into one more try rather than two writers sharing a file.
    constexpr int attemptsAtAFreeName = 16;

    juce::String randomTemporaryName()
    {
        std::random_device source;
        const auto value = ((juce::uint64) source() << 32) | (juce::uint64) source();
        return temporaryNamePrefix + juce::String::toHexString (value).paddedLeft ('0', temporaryNameDigits);
    }

    /** Opens a new temporary file in the folder for writing; -1 when none could be created. */
    int createTemporaryFile (const juce::File& folder, juce::File& created)
    {
        for (int attempt = 0; attempt < attemptsAtAFreeName; ++attempt)
        {
            const auto candidate = folder.getChildFile (randomTemporaryName());
            const auto fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);

            if (fd >= 0)
            {
                created = candidate;
                return fd;
            }

            if (errno != EEXIST)
                return -1;
        }

        return -1;
    }

    /** A write may take less than it was given (a signal, the end of the space); the rest is
        written again, and a write that takes nothing or fails (ENOSPC, EFBIG, EIO) ends it. */
    bool writeAll (int fd, const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, data, numBytes);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            numBytes -= (size_t) written;
        }

        return true;
    }

    bool syncAndClose (int fd)
    {
        const auto synced = ::fsync (fd) == 0;
        return (::close (fd) == 0) && synced;
    }

    /** Makes the rename itself last through a power cut. The content is already in place, so a
        folder that cannot be synced does not undo the write. */
    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

bool AtomicFileWriter::replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return replaceWithData (target, utf8.getAddress(), text.getNumBytesAsUTF8());
}

bool AtomicFileWriter::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    const auto folder = target.getParentDirectory();
    juce::File temporary;
    const auto fd = createTemporaryFile (folder, temporary);

    if (fd < 0)
        return false;

    const auto written = writeAll (fd, static_cast<const char*> (data), numBytes);
    const auto closed = syncAndClose (fd);

    if (! written || ! closed
        || std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (folder);
    return true;
}
