#pragma once

#include "e2e/helper/ScriptSocketClient.h"
#include "helpers/XScreen.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <sys/types.h>

namespace pendrift::test
{
    /** One instance of the built plug-in in a host window of its own, the way a DAW shows it: the
        instance, a top-level window at a fixed place on the screen, and the instance's editor in it
        once opened. The page inside is read through the browser helper's script socket, which the
        test build of the helper opens (see ScriptSocket). Message thread only. */
    class HostedEditor
    {
    public:
        // Bounds on waits for what must come, long enough for a machine with every core busy.
        static constexpr auto pageTimeoutMs = 30000;
        static constexpr auto answerTimeoutMs = 10000;

        /** The default place keeps clear of the other tests' windows, which open at the top left:
            a screenshot reads whatever lies over the window. */
        explicit HostedEditor (juce::Point<int> windowPosition = { 40, 520 });
        ~HostedEditor();

        juce::AudioPluginInstance& plugin() { return *instance; }
        juce::AudioProcessorEditor* editor() const { return editorComponent.get(); }
        juce::Component& window() { return hostWindow; }

        /** The hosted parameter with the given string ID's parameter name (the host sees names and
            numeric IDs only). */
        juce::AudioProcessorParameter& parameter (const juce::String& name) const;

        /** Opens the editor in the window and waits until the page's script has run and its preset
            bar has heard from the plug-in; false if that does not happen in time. The function, when
            given, is called again and again while it waits. */
        bool open (const std::function<void()>& whileWaiting = nullptr);

        /** After the helper has gone: waits for the helper that replaces it and for its page to be
            ready, as open() does. */
        bool waitForNewHelper();

        /** Closes the editor, as a host does when its window closes. */
        void close();

        pid_t helperProcess() const { return helper; }

        /** Runs the body of an async JavaScript function in the page and waits for its answer,
            keeping the message loop going meanwhile. */
        PageAnswer run (const juce::String& functionBody, int timeoutMs = answerTimeoutMs);

        /** Runs the script until it answers the expected value, calling the function, when given,
            between tries; a failure says what it answered last. */
        ::testing::AssertionResult waitFor (const juce::String& functionBody, const juce::var& expected,
                                            int timeoutMs = answerTimeoutMs, const std::function<void()>& betweenTries = nullptr);

        /** Where an element of the page lies on the screen (centre of its bounding box). */
        juce::Point<int> screenCentreOf (const juce::String& selector);

        /** The window as the X server shows it, embedded page included; also saved to the file. */
        juce::Image screenshot (const juce::File& file);

        /** Once the page has drawn what it holds now and the helper has put that on the screen:
            screenshots until one passes the check, or the time is up; the last one, saved under
            the name in the artefacts folder. */
        juce::Image screenshotWhen (const juce::String& fileName, const std::function<bool (const juce::Image&)>& check);

        /** The plug-in's browser helpers now running below this process. */
        static juce::Array<pid_t> runningHelpers();

        /** The running helpers, each with its page's visibility and ready state and where its
            view stands in GTK, asked briefly: for the report of a failed check. */
        static juce::String describeHelpers();

    private:
        bool waitForPage (const juce::Array<pid_t>& helpersBefore, const std::function<void()>& whileWaiting = nullptr);

        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::Component hostWindow;
        std::unique_ptr<juce::AudioProcessorEditor> editorComponent;
        pid_t helper = 0;
    };
}
