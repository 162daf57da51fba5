#pragma once

#include "helpers/ScopedEnvironment.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace pendrift::test
{
    /** A stand-in for zenity, first on the PATH for the life of the object, which JUCE's native
        file chooser runs as its dialog. Each dialog answers with the path given to choose(), or
        cancels, or stays open until it is killed. */
    class ZenityStub
    {
    public:
        ZenityStub();
        ~ZenityStub();

        void choose (const juce::File& file) { setAnswer (file.getFullPathName()); }
        void cancel() { setAnswer ("cancel"); }
        void stayOpen() { setAnswer ("stay-open"); }

        /** The command lines the dialogs were started with, one per dialog. */
        juce::StringArray calls() const;

        /** The working folder of each dialog: zenity's file selection opens there when it is given
            no path of its own. */
        juce::StringArray folders() const;

    private:
        void setAnswer (const juce::String& answer);
        juce::StringArray linesOf (const char* fileName) const;

        juce::TemporaryFile folder;
        std::optional<ScopedEnvironment> path;
    };
}
