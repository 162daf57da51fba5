/*
 * Moves bytes through the helper's pipes. Reading drains a non-blocking descriptor into a growing
 * buffer until it would block or ends. Writing loops until every byte has gone out, retrying only
 * after an interrupt.
 */
#include "webview/HelperPipe.h"

#include <cerrno>
#include <unistd.h>

namespace pendrift::webview::helperPipe
{
    ReadResult readAvailable (int fd, std::string& buffer)
    {
        char chunk[65536];

        for (;;)
        {
            const auto result = ::read (fd, chunk, sizeof (chunk));

            if (result > 0)
            {
                buffer.append (chunk, static_cast<std::size_t> (result));
                continue;
            }

            if (result < 0 && errno == EINTR)
                continue;

            if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return ReadResult::drained;

            // A zero-byte read (end of file) and any error other than EINTR or would-block are
            // both reported as ended.
            return ReadResult::ended;
        }
    }

    bool writeAll (int fd, const std::string& bytes)
    {
        for (std::size_t written = 0; written < bytes.size();)
        {
            const auto result = ::write (fd, bytes.data() + written, bytes.size() - written);

            if (result > 0)
                written += static_cast<std::size_t> (result);
            else if (result == 0 || errno != EINTR)
                return false;
        }

        return true;
    }
}
