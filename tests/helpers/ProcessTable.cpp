/*
 * Builds a picture of the processes from Linux's /proc: the process ids, parents and states, the
 * descendants of a process, and memory figures. allProcesses scans the numeric directories under
 * /proc and parses each stat file through readStatus. descendantsOf and unreapedChildren work over
 * that list, while isRunning, commandName and the memory readers read a single file. Each call
 * reads /proc afresh, so a result is a snapshot. A process that ends between the listing and the
 * read gives empty text and is skipped.
 */
#include "helpers/ProcessTable.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace pendrift::test
{
    namespace
    {
        // A process's id, its parent's id and the one-letter state from stat, with '?' standing
        // for a state that could not be read.
        struct ProcessStatus
        {
            pid_t process = 0, parent = 0;
            char state = '?';
        };

        /** The fields of /proc/<pid>/stat after the command name, which may itself hold spaces. */
        bool readStatus (pid_t process, ProcessStatus& status)
        {
            const auto text = juce::File ("/proc/" + juce::String (process) + "/stat").loadFileAsString();
            // Splitting at the last ')' keeps a name with spaces or brackets out of the fields.
            // For example, "42 (a b) S 1 ..." leaves "S 1 ...", so fields[0] is the state and
            // fields[1] is the parent id.
            const auto afterName = text.fromLastOccurrenceOf (")", false, false).trim();

            if (afterName.isEmpty())
                return false;

            const auto fields = juce::StringArray::fromTokens (afterName, " ", "");
            // An empty state token reads as character 0, which becomes '?'.
            status = { process, fields[1].getIntValue(), fields[0][0] == 0 ? '?' : static_cast<char> (fields[0][0]) };
            return true;
        }

        std::vector<ProcessStatus> allProcesses()
        {
            std::vector<ProcessStatus> result;

            for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
            {
                const auto name = entry.getFile().getFileName();

                // Skips directories that are not process ids.
                if (! name.containsOnly ("0123456789"))
                    continue;

                ProcessStatus status;

                if (readStatus (name.getIntValue(), status))
                    result.push_back (status);
            }

            return result;
        }
    }

    std::vector<pid_t> ProcessTable::descendantsOf (pid_t parent)
    {
        const auto processes = allProcesses();
        // The list is seeded with the parent and grows while it is walked, so each found process
        // is later searched for its own children, breadth first. For example, 10 with child 11 and
        // grandchild 12 gives [10, 11, 12], which becomes [11, 12] once the seed is erased.
        std::vector<pid_t> result { parent };

        for (std::size_t i = 0; i < result.size(); ++i)
            for (const auto& p : processes)
                if (p.parent == result[i])
                    result.push_back (p.process);

        result.erase (result.begin());
        return result;
    }

    bool ProcessTable::isRunning (pid_t process)
    {
        ProcessStatus status;
        // Zombie ('Z'), dead ('X') and unreadable processes all count as not running.
        return readStatus (process, status) && status.state != 'Z' && status.state != 'X';
    }

    std::vector<pid_t> ProcessTable::unreapedChildren()
    {
        std::vector<pid_t> result;

        // Only the browser helper's: JUCE starts short-lived children of its own (gsettings, for
        // the desktop theme) and reaps them in its own time.
        for (const auto& p : allProcesses())
            if (p.parent == getpid() && p.state == 'Z' && commandName (p.process).startsWith ("PendriftBrowser"))
                result.push_back (p.process);

        return result;
    }

    long long ProcessTable::residentBytes()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", "");
        // The second field of statm is the count of resident pages. For example, 2000 pages at
        // 4096 bytes each is 8,192,000 bytes.
        return fields[1].getLargeIntValue() * static_cast<long long> (sysconf (_SC_PAGESIZE));
    }

    juce::String ProcessTable::commandName (pid_t process)
    {
        return juce::File ("/proc/" + juce::String (process) + "/comm").loadFileAsString().trim();
    }

    long long ProcessTable::proportionalBytes (pid_t process)
    {
        juce::StringArray lines;
        juce::File ("/proc/" + juce::String (process) + "/smaps_rollup").readLines (lines);

        for (const auto& line : lines)
            if (line.startsWith ("Pss:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

        return 0;
    }

    pid_t ProcessTable::webProcessOf (pid_t helper)
    {
        // comm keeps at most 15 characters, so the name is matched on its cut prefix. The first
        // match in breadth-first order is returned.
        for (const auto process : descendantsOf (helper))
            if (commandName (process).startsWith ("WebKitWebProces"))
                return process;

        return 0;
    }
}
