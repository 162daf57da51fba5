#include "FuzzSupport.h"
#include "helpers/HostileInputs.h"

using namespace pendrift::fuzz;

namespace
{
    const juce::File& presetFile()
    {
        static const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Fuzzed.json");
        return file;
    }

    /** A name that passes the check must name a file directly inside the user folder. */
    void checkNameStaysInside (const TolvanePresetManager& manager, const juce::String& name)
    {
        if (name.isEmpty() || ! TolvanePresetManager::isSafePresetName (name))
            return;

        const auto user = manager.getPresetsDirectory().getChildFile ("User");

        if (user.getChildFile (name + ".json").getParentDirectory() != user)
            fail ("a name judged safe leaves the preset folder");
    }

    /** Arbitrary bytes as the content of a preset file chosen in the open dialog; their first line
        also serves as a preset name. */
    void checkPresetFile (const void* data, size_t size)
    {
        auto& processor = environment().freshProcessor();
        auto& manager = processor.presetManager;

        // Written in place: replaceWithData would write a temporary file under a random name first.
        {
            juce::FileOutputStream out (presetFile());

            if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
                fail ("cannot write the input file");
        }

        const auto text = juce::String::createStringFromData (data, (int) size);
        checkNameStaysInside (manager, text.upToFirstOccurrenceOf ("\n", false, false));

        manager.setCurrentPresetName ("Before");
        const auto before = snapshot (processor);

        if (! manager.loadPresetFromFile (presetFile()))
        {
            if (snapshot (processor) != before)
                fail ("a refused preset file changed the state");

            return;
        }

        if (manager.getCurrentPresetName() != "Fuzzed")
            fail ("a loaded file did not become the current preset");

        for (auto* parameter : processor.getParameters())
            if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
                fail ("a preset left a parameter outside 0..1");
    }
}

// A preset too large for the run's input length goes through the same checks once before the run.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto deep = pendrift::test::hostileInputs::deeplyNestedJson();
    checkPresetFile (deep.toRawUTF8(), deep.getNumBytesAsUTF8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkPresetFile (data, size);
    return 0;
}
