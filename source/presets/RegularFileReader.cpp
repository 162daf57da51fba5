/*
 * Reads a file only after checking twice that it is regular. The path is checked with stat before
 * opening, and the opened descriptor is checked again with fstat, so a path swapped in between is
 * still caught. readToEnd reads the descriptor into a growing buffer until read reports the end.
 * The destructor closes any descriptor left open.
 */
#include "presets/RegularFileReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileReader::RegularFileReader (const juce::File& file)
{
    if (! isRegularFile (file))
        return;

    // O_NONBLOCK keeps open from waiting for a writer if the path became a FIFO. O_CLOEXEC keeps
    // the descriptor out of child processes.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    struct stat info;

    if (fd >= 0 && (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)))
    {
        ::close (fd);
        fd = -1;
    }
}

RegularFileReader::~RegularFileReader()
{
    if (fd >= 0)
        ::close (fd);
}

std::optional<juce::MemoryBlock> RegularFileReader::readToEnd (size_t maximumBytes)
{
    if (fd < 0)
        return {};

    // The buffer grows up to one byte past the limit, so that a file larger than allowed shows as
    // such without being read whole.
    constexpr size_t firstBufferSize = 4096;
    juce::MemoryBlock bytes;
    size_t total = 0;

    for (;;)
    {
        if (total == bytes.getSize())
        {
            if (total > maximumBytes)
                return {};

            // Sizes run 4096, doubling, and are capped at maximumBytes + 1. For example, with a
            // limit of 10000 the sizes go 4096, 8192, then 10001; if that buffer fills, total is
            // 10001, which is over the limit, and the read is refused.
            bytes.setSize (std::min (std::max (total * 2, firstBufferSize), maximumBytes + 1));
        }

        const auto count = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

        // A read interrupted by a signal is simply retried.
        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
            return {};

        if (count == 0)
        {
            // The buffer is shrunk to the bytes actually read.
            bytes.setSize (total);
            return bytes;
        }

        total += (size_t) count;
    }
}

bool RegularFileReader::isRegularFile (const juce::File& file)
{
    struct stat info;
    // stat follows symbolic links, and a default-constructed File is refused before any system
    // call.
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
