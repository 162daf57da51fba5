#include "FuzzSupport.h"
#include "helpers/HostileInputs.h"
#include "helpers/PreparedProcessor.h"

using namespace pendrift::fuzz;

namespace
{
    constexpr int blockSize = 256;

    /** What an accepted state may leave behind: every plain value finite and inside its range, and
        a block of noise through the chain that comes out finite. */
    void checkParametersAndSound (PendriftAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            const auto plain = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();

            if (! std::isfinite (plain) || plain < range.start || plain > range.end)
                fail ("a restored parameter is not finite or outside its range");
        }

        auto block = pendrift::test::makeNoise (2, blockSize, 1);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (block.getSample (channel, i)))
                    fail ("a restored state made the output non-finite");
    }

    void checkState (const void* data, size_t size)
    {
        auto& processor = environment().freshProcessor (blockSize);
        const auto input = size > 0 ? data : nullptr;
        const auto before = snapshot (processor);
        const auto holdsDocument = PendriftAudioProcessor::readStateXml (input, (int) size) != nullptr;

        processor.setStateInformation (input, (int) size);

        if (! holdsDocument)
        {
            if (snapshot (processor) != before)
                fail ("a block without a document changed the state");

            return;
        }

        checkParametersAndSound (processor);

        // Whatever was accepted must save, and restoring that save must give back the same settings.
        // (The saved text itself may still change once: JUCE writes a value back into the tree only
        // when its parameter moved, so a value the parameter rounded is rewritten one round later.)
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        if (PendriftAudioProcessor::readStateXml (saved.getData(), (int) saved.getSize()) == nullptr)
            fail ("a saved state does not read back");

        const auto settings = restoredSettings (processor);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());

        if (restoredSettings (processor) != settings)
        {
            std::fprintf (stderr, "saved:    %s\nrestored: %s\n", settings.toRawUTF8(), restoredSettings (processor).toRawUTF8());
            fail ("restoring a saved state changed the settings");
        }
    }
}

// The inputs too large for a committed seed (or for the run's input length) go through the same
// checks once before the run.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    for (const auto& block : pendrift::test::hostileInputs::largeStates())
        checkState (block.getData(), block.getSize());

    return 0;
}

// Arbitrary bytes as the state block a host hands back.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkState (data, size);
    return 0;
}
