#pragma once

#include <string>

/** Reading and writing the pipes between the plug-in and its browser helper process. Plain POSIX,
    because the helper builds it too. */
namespace pendrift::webview::helperPipe
{
    enum class ReadResult
    {
        drained,  // everything the pipe held is in the buffer; more may come
        ended     // the other side closed its end, or the pipe failed
    };

    /** Appends everything a non-blocking descriptor holds to the buffer. */
    ReadResult readAvailable (int fd, std::string& buffer);

    /** Writes all of the bytes, going on after interrupted writes; false when the pipe failed. */
    bool writeAll (int fd, const std::string& bytes);
}
