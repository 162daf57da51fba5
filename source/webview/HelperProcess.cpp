/*
 * Runs the browser helper as a child process and carries frames both ways. The constructor calls
 * start, which makes two close-on-exec pipes, spawns the helper with its ends on descriptors 3 and
 * 4, and keeps the parent's ends; it then starts the writer thread and registers readFrames with
 * JUCE's event loop. send and sendTogether append frames to outgoing under writeLock and wake the
 * writer, which swaps the queue out and writes it. When the read pipe ends or carries a malformed
 * frame, finish unregisters, reaps, stops the writer and calls onEnd. The destructor instead kills
 * and reaps without calling either handler.
 */
#include "webview/HelperProcess.h"

#include "webview/HelperPipe.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the helper inherits the host's environment.
extern char** environ;

namespace pendrift::webview
{
    namespace
    {
        // getDefaultExecutable looks for this name next to the module.
        constexpr auto helperFileName = "PendriftBrowserHelper";

        // Where the helper expects its channel, as its main says.
        constexpr int helperCommandFd = 3;
        // Also the bound that moveAboveChannelFds copies past, so the helper's pipe ends land on 5
        // or higher before being duplicated onto 3 and 4.
        constexpr int helperEventFd = 4;

        // A helper whose channel has closed is ending already; past this it is made to.
        constexpr auto exitGracePeriodMs = 1000;

        /** Moves a descriptor above the ones the helper's channel takes, so that setting up the
            child's descriptors 3 and 4 cannot overwrite one with the other. */
        int moveAboveChannelFds (int fd)
        {
            // Duplicates onto the lowest free descriptor of 5 or more, marked close-on-exec so the
            // parent's copy reaches no exec'd program, and then closes the original.
            const auto moved = fcntl (fd, F_DUPFD_CLOEXEC, helperEventFd + 1);
            close (fd);
            return moved;
        }

        void closeIfOpen (int& fd)
        {
            if (fd >= 0)
                close (fd);

            // After -1 a second call does nothing, and the destructor's readFd check skips a
            // descriptor that finish already closed.
            fd = -1;
        }

        juce::String describeStatus (int status)
        {
            // A signal death, such as the SIGKILL from reap's grace timeout, reads as the signal
            // number followed by its strsignal name.
            if (WIFSIGNALED (status))
                return "was killed by signal " + juce::String (WTERMSIG (status))
                       + " (" + juce::String (strsignal (WTERMSIG (status))) + ")";

            const auto code = WEXITSTATUS (status);

            if (code == static_cast<int> (HelperExit::noDisplay))
                return "could not open the X display";

            if (code == static_cast<int> (HelperExit::webProcessEnded))
                return "lost WebKit's web process, which crashed or ran out of memory";

            // Exit code 127 is taken to mean the loader could not find the helper's shared
            // libraries.
            if (code == 127)
                return "could not load its libraries (is the WebKitGTK 4.1 runtime installed?)";

            return "exited with code " + juce::String (code);
        }
    }

    HelperProcess::HelperProcess (const juce::File& executable, MessageHandler messageHandler, EndHandler endHandler)
        : onMessage (std::move (messageHandler)), onEnd (std::move (endHandler))
    {
        auto writeFd = -1;
        // On failure start returns error text with both descriptors closed; on success readFd is
        // open and writeFd goes to the writer thread.
        const auto error = start (executable, writeFd);

        if (error.isNotEmpty())
        {
            // Deferred so that onEnd never runs inside the constructor, before the owner holds the
            // object.
            reportEndLater ("could not start " + executable.getFullPathName() + ": " + error);
            return;
        }

        // The writer thread owns writeFd from here on and closes it when it stops.
        writer = std::thread ([this, writeFd] { writeFrames (writeFd); });

        // Called on the message thread whenever the loop sees readFd readable; the O_NONBLOCK set
        // in start lets each call drain the pipe without stalling.
        juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int) { readFrames(); });
    }

    HelperProcess::~HelperProcess()
    {
        if (readFd >= 0)
        {
            // Unregistering before closing keeps the event loop from polling a closed or reused
            // descriptor.
            juce::LinuxEventLoop::unregisterFdCallback (readFd);
            closeIfOpen (readFd);
        }

        // The helper keeps nothing worth an orderly exit, and WebKit's own processes end when
        // their connection to it closes.
        if (processId > 0)
        {
            kill (processId, SIGKILL);

            // The wait has no timeout because SIGKILL cannot be ignored; only EINTR restarts it,
            // and reaping leaves no zombie behind.
            while (waitpid (processId, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }

        // Stopped after the kill, so a write blocked on a full pipe fails once the dead helper no
        // longer holds the read end, and the join cannot hang on it.
        stopWriter();
    }

    juce::File HelperProcess::getDefaultExecutable()
    {
        // JUCE finds its own module with dladdr: the plug-in's shared library, or a test program.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperFileName);
    }

    // Sets writeFd, readFd and processId and returns an empty string on success; on failure it
    // closes whatever it opened and returns strerror text.
    juce::String HelperProcess::start (const juce::File& executable, int& writeFd)
    {
        int toHelper[2], fromHelper[2];

        if (pipe2 (toHelper, O_CLOEXEC) != 0)
            return strerror (errno);

        if (pipe2 (fromHelper, O_CLOEXEC) != 0)
        {
            // errno is saved first because close may overwrite it.
            const auto error = errno;
            close (toHelper[0]);
            close (toHelper[1]);
            return strerror (error);
        }

        // Only the helper's ends are moved; the parent's ends keep their numbers and
        // close-on-exec.
        auto helperReads = moveAboveChannelFds (toHelper[0]);
        auto helperWrites = moveAboveChannelFds (fromHelper[1]);
        writeFd = toHelper[1];
        readFd = fromHelper[0];

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // dup2 clears close-on-exec on the new descriptors, so in the helper only 3 and 4 survive
        // the exec, while the originals above 4 close with it.
        posix_spawn_file_actions_adddup2 (&actions, helperReads, helperCommandFd);
        posix_spawn_file_actions_adddup2 (&actions, helperWrites, helperEventFd);

        // The host may block or handle signals; the helper starts with the defaults.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t signals;
        sigemptyset (&signals);
        posix_spawnattr_setsigmask (&attributes, &signals);
        // Every signal that can be reset goes back to its default action; SIGKILL and SIGSTOP
        // cannot be changed, so they are removed from the set.
        sigfillset (&signals);
        sigdelset (&signals, SIGKILL);
        sigdelset (&signals, SIGSTOP);
        posix_spawnattr_setsigdefault (&attributes, &signals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        const auto path = executable.getFullPathName().toStdString();
        // The helper's one argument is the parent's process id.
        const auto parent = std::to_string (getpid());
        char* const arguments[] = { const_cast<char*> (path.c_str()), const_cast<char*> (parent.c_str()), nullptr };

        pid_t child = 0;
        const auto result = posix_spawn (&child, path.c_str(), &actions, &attributes, arguments, environ);

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        // The parent closes its copies of the helper's ends whether or not the spawn worked;
        // otherwise readFd would never reach end of file when the helper exits.
        closeIfOpen (helperReads);
        closeIfOpen (helperWrites);

        if (result != 0)
        {
            closeIfOpen (writeFd);
            closeIfOpen (readFd);
            // posix_spawn returns its error number rather than setting errno.
            return strerror (result);
        }

        processId = child;
        // Non-blocking, so readAvailable can drain the pipe from the event loop and return when it
        // is empty.
        fcntl (readFd, F_SETFL, fcntl (readFd, F_GETFL) | O_NONBLOCK);
        return {};
    }

    void HelperProcess::send (const HelperMessage& message)
    {
        sendTogether ({ message });
    }

    void HelperProcess::sendTogether (const std::vector<HelperMessage>& messages)
    {
        // processId is 0 before a successful start and after finish, so those frames are dropped.
        if (processId <= 0)
            return;

        // Frames are encoded outside the lock so the writer waits on it as little as possible.
        std::string frames;

        for (const auto& message : messages)
            message.appendFrameTo (frames);

        {
            const std::lock_guard lock (writeLock);
            // Appending keeps frames in call order and keeps a sendTogether batch contiguous.
            outgoing += frames;
        }

        writeWanted.notify_one();
    }

    void HelperProcess::writeFrames (int writeFd)
    {
        // A helper that died makes write fail with EPIPE; with the signal blocked on this thread
        // it cannot end the host instead.
        sigset_t pipeSignal;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        // pthread_sigmask affects only this thread, so the host's other threads keep their own
        // SIGPIPE handling.
        pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

        for (;;)
        {
            std::string frames;

            {
                std::unique_lock lock (writeLock);
                writeWanted.wait (lock, [this] { return stopWriting || ! outgoing.empty(); });

                // A stop leaves anything still queued unwritten; stopWriter also clears outgoing.
                if (stopWriting)
                    break;

                // Everything queued so far goes in one write.
                std::swap (frames, outgoing);
            }

            // A failed write ends the thread, which closes writeFd; frames queued after that are
            // never written.
            if (! helperPipe::writeAll (writeFd, frames))
                break;
        }

        close (writeFd);
    }

    void HelperProcess::stopWriter()
    {
        {
            const std::lock_guard lock (writeLock);
            // stopWriting is never reset, so after the first call the writer stays stopped and a
            // second call finds nothing left to join.
            stopWriting = true;
            outgoing.clear();
        }

        writeWanted.notify_one();

        if (writer.joinable())
            writer.join();
    }

    void HelperProcess::readFrames()
    {
        // self becomes null if onMessage destroys this object, and the handler's false return then
        // tells takeFrames to stop.
        const juce::WeakReference<HelperProcess> self (this);

        // The handler may have destroyed the engine that owns this object.
        const auto handle = [this, &self] (const HelperMessage& message)
        {
            onMessage (message);
            return self != nullptr;
        };

        // With the pipe ended, buffered frames are delivered first. takeFrames returns complete
        // only when a handler call destroyed this object, so finish runs only while the object
        // still exists. Its empty reason makes onEnd report the exit status.
        if (helperPipe::readAvailable (readFd, received) == helperPipe::ReadResult::ended)
        {
            // Whatever arrived before the end still counts, so the end is reported after it.
            if (HelperMessage::takeFrames (received, handle) != HelperMessage::TakeResult::complete)
                finish ("");

            return;
        }

        // complete here means this object is gone and must not be touched; incomplete simply waits
        // for more bytes.
        if (HelperMessage::takeFrames (received, handle) == HelperMessage::TakeResult::malformed)
        {
            // It cannot be trusted to end by itself either.
            kill (processId, SIGKILL);
            // This reason replaces the exit status in what onEnd receives.
            finish ("sent a malformed message");
        }
    }

    void HelperProcess::finish (const juce::String& reason)
    {
        // Unregistering first keeps the event loop from calling readFrames while reap below waits.
        juce::LinuxEventLoop::unregisterFdCallback (readFd);
        closeIfOpen (readFd);

        // Reaping before stopping the writer guarantees the helper has ended, so a write stuck on
        // its pipe fails and the join can finish.
        const auto status = reap();
        stopWriter();

        if (onEnd != nullptr)
            onEnd (reason.isNotEmpty() ? reason : status);
    }

    juce::String HelperProcess::reap()
    {
        auto status = 0;

        // Polls once a millisecond. After 1000 polls, about a second, the helper gets SIGKILL, and
        // polling goes on until that takes effect.
        for (auto waitedMs = 0;; ++waitedMs)
        {
            const auto result = waitpid (processId, &status, WNOHANG);

            if (result == processId)
                break;

            // Any other waitpid error leaves no status to describe, so a bare "ended" is reported.
            if (result < 0 && errno != EINTR)
            {
                processId = 0;
                return "ended";
            }

            if (waitedMs == exitGracePeriodMs)
                kill (processId, SIGKILL);

            juce::Thread::sleep (1);
        }

        processId = 0;
        return describeStatus (status);
    }

    void HelperProcess::reportEndLater (const juce::String& reason)
    {
        // Runs later on the message thread; the weak reference skips the call if this object was
        // destroyed meanwhile.
        juce::MessageManager::callAsync ([self = juce::WeakReference<HelperProcess> (this), reason]
                                         {
                                             if (self != nullptr && self->onEnd != nullptr)
                                                 self->onEnd (reason);
                                         });
    }
}
