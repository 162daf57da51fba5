#pragma once

#include "webview/HelperMessage.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace pendrift::webview
{
    /** The browser helper as a child process: starts it with posix_spawn (a fork would copy the
        host's whole process image), carries frames both ways and ends and reaps it.

        Frames from the helper are read on the message thread through JUCE's Linux event loop, which
        hosts drive through their own run loop. Frames to the helper are written by a thread of
        their own, so that neither side can block the other's loop on a full pipe. */
    class HelperProcess
    {
    public:
        using MessageHandler = std::function<void (const HelperMessage&)>;

        /** Called once, on the message thread, when the helper has ended or could not start. */
        using EndHandler = std::function<void (const juce::String& reason)>;

        HelperProcess (const juce::File& executable, MessageHandler onMessage, EndHandler onEnd);

        /** Ends the helper if it still runs and reaps it; calls neither handler. */
        ~HelperProcess();

        /** Queues a frame; a helper that has ended drops it. */
        void send (const HelperMessage& message);

        /** Queues the frames in one piece: the helper reads them all at once, as it reads frames
            that piled up while it was busy. */
        void sendTogether (const std::vector<HelperMessage>& messages);

        bool isRunning() const { return processId > 0; }
        pid_t getProcessId() const { return processId; }

        /** The file the helper is started from: next to the module that holds this code. */
        static juce::File getDefaultExecutable();

    private:
        MessageHandler onMessage;
        EndHandler onEnd;
        pid_t processId = 0;
        int readFd = -1;
        std::string received;

        std::mutex writeLock;
        std::condition_variable writeWanted;
        std::string outgoing;
        bool stopWriting = false;
        std::thread writer;

        juce::String start (const juce::File& executable, int& writeFd);
        void readFrames();
        void writeFrames (int writeFd);
        void finish (const juce::String& reason);
        void stopWriter();
        juce::String reap();
        void reportEndLater (const juce::String& reason);

        JUCE_DECLARE_WEAK_REFERENCEABLE (HelperProcess)
        JUCE_DECLARE_NON_COPYABLE (HelperProcess)
    };
}
