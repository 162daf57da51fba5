#include "helpers/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <optional>

namespace
{
    /** JUCE's message thread is the test's main thread, as it is the host's in a plug-in. */
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };

    /** Gives every test its own empty home folder, so that presets one test leaves behind are never
        seen by another, whatever the order, the filter or the number of tests in one process. */
    class HomePerTest : public ::testing::EmptyTestEventListener
    {
    public:
        void OnTestStart (const ::testing::TestInfo&) override { home.emplace(); }
        void OnTestEnd (const ::testing::TestInfo&) override { home.reset(); }

    private:
        std::optional<pendrift::test::TemporaryHome> home;
    };
}

int main (int argc, char** argv)
{
    // What runs outside any test (the environments' set-up) has a home of its own too.
    const pendrift::test::TemporaryHome home;

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new HomePerTest);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
    return RUN_ALL_TESTS();
}
