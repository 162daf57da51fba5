/*
 * Exercises preset storage against the real file system through the fixture's manager. The cases
 * are saves under a per-process file size limit, names whose file name reaches 255 bytes, pipes
 * and folders lying where presets are looked for, a reader that keeps the file it opened, and a
 * forked process saving while this one loads. Each test first snapshots what it can observe: the
 * folder's bytes, the list, the current name, the parameter values or the log lines. It then
 * compares them afterwards, clearing the captured log before each case.
 */
#include "helpers/JucePrinters.h"
#include "helpers/PresetFixture.h"
#include "helpers/ScopedFileSizeLimit.h"
#include "helpers/TemporaryHome.h"
#include "presets/AtomicFileWriter.h"
#include "presets/RegularFileReader.h"
#include "processor/ParamIDs.h"

#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using pendrift::test::PresetFixture;
using pendrift::test::sortedFactoryNames;
using pendrift::test::ScopedFileSizeLimit;

using PresetStorage = PresetFixture;

namespace
{
    /** Every entry below the folder, hidden ones and folders too, with the bytes of each file. */
    std::map<std::string, std::string> contentsOf (const juce::File& folder)
    {
        std::map<std::string, std::string> entries;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        {
            juce::MemoryBlock bytes;

            // Folders keep an empty value, so they count by their presence alone: a leftover
            // temporary file or folder shows up as an extra key.
            if (entry.existsAsFile())
                entry.loadFileAsData (bytes);

            entries[entry.getRelativePathFrom (folder).toStdString()] = bytes.toString().toStdString();
        }

        return entries;
    }

    juce::String repeated (const char* utf8, int times)
    {
        // Decoding the bytes first makes one character per sequence, so the UTF-8 length of the
        // result is times multiplied by the sequence's byte length.
        return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 (utf8)), times);
    }
}

TEST_F (PresetStorage, aWriteThatDoesNotFitKeepsTheOldFilesAndSaysSo)
{
    // The saved 0.25 differs from the live 0.75 set next, so the reload at the end shows the value
    // came from the file. The name "Before" shows whether a failed save renamed the current
    // preset.
    parameter (ParamIDs::blend).setValueNotifyingHost (0.25f);
    ASSERT_TRUE (manager.savePreset ("Keep"));
    parameter (ParamIDs::blend).setValueNotifyingHost (0.75f);
    manager.setCurrentPresetName ("Before");

    enum class Write
    {
        overAnExistingPreset,
        underANewName,
        factoryFilesAtConstruction
    };

    struct Case
    {
        const char* what;
        Write write;
        rlim_t sizeLimit; // 0: not a byte fits; 100: the write is cut short, then fails
    };

    const Case cases[] {
        { "over an existing preset, nothing fits", Write::overAnExistingPreset, 0 },
        { "over an existing preset, cut short", Write::overAnExistingPreset, 100 },
        { "under a new name, nothing fits", Write::underANewName, 0 },
        { "under a new name, cut short", Write::underANewName, 100 },
        { "factory files, nothing fits", Write::factoryFilesAtConstruction, 0 },
        { "factory files, cut short", Write::factoryFilesAtConstruction, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew each round, so a case is judged against what the previous case left, which
        // must itself still be the state before any failing write.
        const auto filesBefore = contentsOf (presetRoot());
        const auto listBefore = manager.getPresetList();
        log.lines.clear();

        {
            // The limit holds only within this block, so the comparisons below and the next case's
            // snapshot run without it.
            const ScopedFileSizeLimit fullDisk { c.sizeLimit };

            if (c.write == Write::factoryFilesAtConstruction)
            {
                // Constructing a second processor makes it write the factory files under the
                // limit. The folder must stay as it was, while its log line still reports six.
                PendriftAudioProcessor another;
            }
            else
            {
                EXPECT_FALSE (manager.savePreset (c.write == Write::overAnExistingPreset ? "Keep" : "New"));
            }
        }

        // Comparing whole maps catches both a changed byte in an old file and an extra entry
        // beside the old ones.
        EXPECT_EQ (contentsOf (presetRoot()), filesBefore) << "old bytes changed or a temporary file was left";
        EXPECT_EQ (manager.getPresetList(), listBefore);
        EXPECT_EQ (manager.getCurrentPresetName(), juce::String ("Before"));
        EXPECT_EQ (log.lines, c.write == Write::factoryFilesAtConstruction
                                  ? juce::StringArray { "[PresetManager] Factory presets initialized: 6" }
                                  : juce::StringArray {});
    }

    // What failed was the space: with it back, the same save succeeds and the old preset still loads.
    ASSERT_TRUE (manager.loadPreset ("Keep"));
    EXPECT_EQ (parameter (ParamIDs::blend).getValue(), 0.25f);
    EXPECT_TRUE (manager.savePreset ("New"));
}

TEST_F (PresetStorage, namesUpToTheLongestFileNameSaveListLoadAndDelete)
{
    struct Case
    {
        const char* what;
        juce::String name;
        bool fits;
    };

    const Case cases[] {
        { "ASCII", juce::String::repeatedString ("a", 250), true },
        { "two-byte letters", repeated ("\xc3\xa9", 125), true },
        { "three-byte letters", repeated ("\xe9\x9f\xb3", 83) + "x", true },
        { "four-byte letters", repeated ("\xf0\x9d\x84\x9e", 62) + "xx", true },
        { "one byte past the file system's limit", juce::String::repeatedString ("a", 251), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Checks that each case is built as named, counting bytes. 83 three-byte letters and "x"
        // make 250 bytes, 255 with ".json", and 62 four-byte letters and "xx" also make 250. 251
        // ASCII letters make 256, one over.
        ASSERT_EQ ((c.name + ".json").getNumBytesAsUTF8(), c.fits ? 255u : 256u);
        manager.setCurrentPresetName ("Before");
        log.lines.clear();

        EXPECT_EQ (manager.savePreset (c.name), c.fits);
        EXPECT_EQ (manager.getPresetList().contains (c.name), c.fits);
        EXPECT_EQ (manager.loadPreset (c.name), c.fits);
        EXPECT_EQ (manager.getCurrentPresetName(), c.fits ? c.name : juce::String ("Before"));
        EXPECT_EQ (log.lines.contains ("[PresetManager] Preset saved: " + c.name), c.fits);
        EXPECT_EQ (manager.deletePreset (c.name), c.fits);
        // Once deleted, or refused, a name leaves nothing at all in the user folder, not even an
        // empty folder or a temporary file.
        EXPECT_EQ (contentsOf (userFolder()), (std::map<std::string, std::string> {})) << "nothing left behind";
    }
}

TEST_F (PresetStorage, pipesAndFoldersNamedLikePresetsAreRefusedAtOnceAndNeverListed)
{
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    ASSERT_TRUE (userFolder().createDirectory());
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (userFile ("X").createDirectory());

    const juce::File pipes[] { userFile ("Pipe"), elsewhere.getChildFile ("Pipe.json") };

    for (const auto& pipe : pipes)
        ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    // The pipe's name would sort right after this one.
    manager.setCurrentPresetName ("Hybrid Wobble Unison");
    const auto before = normalisedValues();

    // On a worker, so that a load that blocks on a pipe fails here instead of hanging the run: a
    // writer that opens and closes each pipe releases it.
    juce::WaitableEvent finished;
    juce::StringArray answers;

    // Answers are appended in order: three load results as "0" or "1", then the list joined by
    // "|", then the name after the current one.
    std::thread loader ([&]
    {
        answers.add (juce::String ((int) manager.loadPreset ("Pipe")));
        answers.add (juce::String ((int) manager.loadPreset ("X")));
        answers.add (juce::String ((int) manager.loadPresetFromFile (pipes[1])));
        answers.add (manager.getPresetList().joinIntoString ("|"));
        answers.add (manager.getNextPresetName());
        finished.signal();
    });

    // Thirty seconds for all five calls; past that, a load counts as blocked. With O_NONBLOCK,
    // opening a fifo for writing fails at once unless a reader has it open, so the loop below only
    // touches a pipe that a load is waiting on.
    const auto blocked = ! finished.wait (30000);

    // Opening a pipe for writing releases a load blocked on it; the next load may block on the other.
    while (blocked && ! finished.wait (5))
        for (const auto& pipe : pipes)
            if (const auto fd = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                close (fd);

    loader.join();

    EXPECT_FALSE (blocked) << "a load waited on a pipe";
    // The list holds only the factory names, with neither pipe nor folder, and the next name skips
    // straight past where "Pipe" would sort.
    const juce::String expectedAnswers[] { "0", "0", "0", sortedFactoryNames.joinIntoString ("|"), "Supersaw Synth" };
    EXPECT_EQ (answers, juce::StringArray (expectedAnswers, (int) std::size (expectedAnswers)));
    EXPECT_EQ (normalisedValues(), before);
    EXPECT_EQ (manager.getCurrentPresetName(), juce::String ("Hybrid Wobble Unison"));
    // All three are logged as not found, so a pipe or a folder reads as an absent preset rather
    // than as a failed read.
    const juce::String expectedLines[] { "[PresetManager] Preset not found: Pipe", "[PresetManager] Preset not found: X",
                                         "[PresetManager] File not found: " + pipes[1].getFullPathName() };
    EXPECT_EQ (log.lines, juce::StringArray (expectedLines, (int) std::size (expectedLines)));
}

TEST (RegularFileReader, readsTheFileItOpenedToItsEndThoughAShorterOneTookItsName)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("Shared.json");
    const auto longText = juce::String::repeatedString ("long ", 2000);

    // For the reader to keep the long text, the second replace must put a new file under the name
    // instead of writing into the one already open. The reader must still return all 10,000 bytes
    // (2000 × "long ").
    ASSERT_TRUE (AtomicFileWriter::replaceWithText (file, longText));
    RegularFileReader reader (file);
    ASSERT_TRUE (reader.openedOk());

    ASSERT_TRUE (AtomicFileWriter::replaceWithText (file, "short"));
    const auto bytes = reader.readToEnd (1 << 20);

    ASSERT_TRUE (bytes.has_value());
    EXPECT_EQ (bytes->toString(), longText);
    EXPECT_EQ (file.loadFileAsString(), "short");
}

TEST_F (PresetStorage, anotherProcessSavingMeanwhileNeverFailsALoadOrListsATemporaryFile)
{
    // In memory where the system has such a folder: syncing each save to a disk would make this
    // take a minute and change nothing in what the two processes see of each other's files.
    const juce::File memoryFolder { "/dev/shm" };
    // Held in an optional so the variable is set only where the folder exists and is writable;
    // elsewhere the system default stays.
    std::optional<pendrift::test::ScopedEnvironment> inMemory;

    if (memoryFolder.isDirectory() && memoryFolder.hasWriteAccess())
        inMemory.emplace ("TMPDIR", memoryFolder.getFullPathName().toStdString());

    const pendrift::test::TemporaryHome home;

    constexpr int rounds = 3000;
    ASSERT_TRUE (manager.savePreset ("Shared"));

    const juce::StringArray expectedList { "Shared" };

    // The saver starts when the loader does, so that the two overlap from the first round.
    int start[2];
    ASSERT_EQ (pipe (start), 0);
    const auto saver = fork();
    ASSERT_GE (saver, 0);

    if (saver == 0)
    {
        char go;
        close (start[1]);
        // read returns 1 only if the byte arrives. Should the parent's write end close without it,
        // the child makes no saves and exits with 1.
        const auto started = read (start[0], &go, 1) == 1;

        // Alternately long and short files under one name: a custom state of 8 KB, then of one word.
        int round = 0;
        // Even rounds save 8,000 characters ("long " × 1600) and odd rounds one word, so the
        // loader meets files of both sizes being swapped in under one name.
        manager.getCustomState = [&round] { return round % 2 == 0 ? juce::var (juce::String::repeatedString ("long ", 1600)) : juce::var ("short"); };
        auto failedSaves = 0;

        for (; started && round < rounds; ++round)
            failedSaves += manager.savePreset ("Shared") ? 0 : 1;

        // _exit ends the child without running destructors or atexit handlers, so its copies of
        // the parent's fixtures are not torn down from here. The status is 0 only if the child
        // started and every save succeeded.
        _exit (started && failedSaves == 0 ? 0 : 1);
    }

    close (start[0]);
    ASSERT_EQ (write (start[1], "g", 1), 1);
    close (start[1]);

    // At least as many rounds as the saver makes, and on until it has finished.
    auto loads = 0;
    auto failedLoads = 0;
    auto strayLists = 0;
    juce::StringArray firstStrayList;
    auto saverStatus = 0;
    auto saverRunning = true;

    while (saverRunning || loads < rounds)
    {
        // With WNOHANG, waitpid returns the child's id only once it has exited, filling
        // saverStatus; until then the loop keeps loading.
        if (saverRunning && waitpid (saver, &saverStatus, WNOHANG) == saver)
            saverRunning = false;

        failedLoads += manager.loadPreset ("Shared") ? 0 : 1;

        if (const auto list = manager.getPresetList(); list != expectedList)
        {
            if (strayLists++ == 0)
                firstStrayList = list;
        }

        ++loads;
    }

    // Passes only for a normal exit with status 0, so a child killed by a signal fails here as
    // well as one with a failed save.
    EXPECT_TRUE (WIFEXITED (saverStatus) && WEXITSTATUS (saverStatus) == 0) << "the saver failed a save, status " << saverStatus;
    EXPECT_EQ (failedLoads, 0) << "of " << loads << " loads";
    EXPECT_EQ (strayLists, 0) << "of " << loads << " lists; the first: " << firstStrayList.joinIntoString (" | ");
    EXPECT_EQ (manager.getCurrentPresetName(), juce::String ("Shared"));
}
